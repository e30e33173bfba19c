#pragma once

#include <functional>

namespace platform {

// Runs a closure on the thread that owns the caller's state (the game's main thread). The
// network clients hand every completion, message and channel event to one of these; the
// closure must run exactly once, in the order posted.
using PostToMain = std::function<void(std::function<void()>)>;

} // namespace platform
