#pragma once

#include "engine/base/Log.h"

#include <string>
#include <utility>
#include <vector>

namespace support {

// Collects the engine's log lines while it lives, then gives the sink back.
struct LogCapture {
    LogCapture() {
        previous = engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { engine::setLogSink(std::move(previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;
    engine::LogSink previous;
};

} // namespace support
