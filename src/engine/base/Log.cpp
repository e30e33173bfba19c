#include "engine/base/Log.h"

#include <cstdio>

namespace engine {

void logError(std::string_view message) {
    std::fprintf(stderr, "engine: %.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace engine
