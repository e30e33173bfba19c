#pragma once

#include <cstdint>

namespace engine {

struct Color3B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;

    friend bool operator==(const Color3B&, const Color3B&) = default;
};

} // namespace engine
