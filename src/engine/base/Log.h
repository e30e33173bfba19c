#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

// One line of diagnostics; goes to stderr unless a sink is installed.
void log(std::string_view line);

// log() with an "engine: " prefix, for misuse of the engine (bad arguments, wrong state).
void logError(std::string_view message);

using LogSink = std::function<void(const std::string& line)>;

// Installs a sink (an empty one restores stderr) and returns the previous one. The sink runs
// under a lock, from whichever thread logged, and must not log itself.
LogSink setLogSink(LogSink sink);

} // namespace engine
