/*
 * Small pixel tools shared by the render tests: they fill images and compare colours written as
 * 0xRRGGBBAA, which matches the R, G, B, A byte order in memory.
 */
#pragma once

#include "engine/image/Image.h"

#include <cstdint>
#include <cstdlib>

namespace testpix {

inline engine::Image solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a = 255) {
    engine::Image image(w, h);
    for (std::size_t i = 0; i < image.byteSize(); i += 4) {
        image.data()[i] = r;
        image.data()[i + 1] = g;
        image.data()[i + 2] = b;
        image.data()[i + 3] = a;
    }
    return image;
}

// Does no bounds check, so x and y must lie inside the image; fillRect passes its coordinates on
// unclipped.
inline void setPixel(engine::Image& image, int x, int y, std::uint32_t rgba) {
    std::uint8_t* p = image.data() + (static_cast<std::size_t>(y) * image.width() + x) * 4;
    p[0] = static_cast<std::uint8_t>(rgba >> 24);
    p[1] = static_cast<std::uint8_t>(rgba >> 16);
    p[2] = static_cast<std::uint8_t>(rgba >> 8);
    p[3] = static_cast<std::uint8_t>(rgba);
}

inline void fillRect(engine::Image& image, int x0, int y0, int w, int h, std::uint32_t rgba) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            setPixel(image, x, y, rgba);
        }
    }
}

// Index 0 is red and 3 is alpha: a shift of 24 - 8 * index brings that byte to the bottom.
inline int channel(std::uint32_t rgba, int index) {
    return static_cast<int>((rgba >> (24 - 8 * index)) & 0xFF);
}

// Every channel within `tolerance`.
inline bool near(std::uint32_t actual, std::uint32_t expected, int tolerance = 1) {
    // The channels are compared one by one, since a difference of whole words would mix a small
    // change in red with a large one in alpha.
    for (int i = 0; i < 4; ++i) {
        if (std::abs(channel(actual, i) - channel(expected, i)) > tolerance) {
            return false;
        }
    }
    return true;
}

} // namespace testpix
