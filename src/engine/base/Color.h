/*
 * Holds colours as bytes or as floats and converts between the two forms. Color3B gains an alpha
 * to become Color4B, which widens explicitly to Color4F, and toColor4B goes back. Default values
 * are white, and opaque where there is an alpha.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

struct Color3B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;

    friend bool operator==(const Color3B&, const Color3B&) = default;
};

struct Color4B {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;

    constexpr Color4B() = default;
    constexpr Color4B(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    constexpr Color4B(const Color3B& rgb, std::uint8_t alpha)
        : r(rgb.r), g(rgb.g), b(rgb.b), a(alpha) {}

    friend bool operator==(const Color4B&, const Color4B&) = default;
};

// Channels in 0..1.
struct Color4F {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float red, float green, float blue, float alpha)
        : r(red), g(green), b(blue), a(alpha) {}
    // Dividing by 255 maps a full byte to 1: 51 becomes about 0.2.
    constexpr explicit Color4F(const Color4B& c)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

    // Channels outside 0..1 are clamped; the rest rounds to the nearest step.
    Color4B toColor4B() const {
        auto channel = [](float v) {
            // Clamping comes first so that the result fits a byte: 1.2 gives 255, while 0.5 gives
            // 127.5 and rounds to 128.
            return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        };
        return {channel(r), channel(g), channel(b), channel(a)};
    }

    friend bool operator==(const Color4F&, const Color4F&) = default;
};

} // namespace engine
