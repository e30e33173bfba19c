#pragma once

#include "engine/base/Log.h"

#include <string>

namespace fuzz {

// Drops the engine's log lines: one per bad input would slow the run to a crawl.
inline void quiet() {
    static const bool once = [] {
        engine::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)once;
}

} // namespace fuzz
