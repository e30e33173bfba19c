#pragma once

#include <algorithm>
#include <cstdint>

namespace engine {

// from + (to - from) * t for 0..255 channels, dropping the fraction; exactly `to` at t = 1.
inline std::uint8_t interpolateByte(std::uint8_t from, std::uint8_t to, float t) {
    if (t >= 1.0f) {
        return to;
    }
    const float value = static_cast<float>(from) + (static_cast<float>(to) - from) * t;
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

} // namespace engine
