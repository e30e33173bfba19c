#pragma once

namespace engine {

// Accumulated frame times within this margin of a deadline count as having reached it, so
// sums of 1/60 s steps hit whole seconds in the frame where they are due.
inline constexpr double TIME_EPSILON = 1e-4;

} // namespace engine
