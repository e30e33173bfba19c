#pragma once

#include <string_view>

namespace engine {

// One line on standard error for misuse of the engine (bad arguments, wrong state).
void logError(std::string_view message);

} // namespace engine
