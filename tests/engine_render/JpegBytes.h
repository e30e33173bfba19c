#pragma once

#include "engine_render/PixelHelpers.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdint>
#include <vector>

namespace testpix {

// A 16 x 16 JPEG of one orange-red colour, quality 90.
static std::vector<std::uint8_t> jpegBytes() {
    const engine::Image image = solid(16, 16, 200, 60, 20);
    std::vector<std::uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
            v->insert(v->end(), static_cast<std::uint8_t*>(data),
                      static_cast<std::uint8_t*>(data) + size);
        },
        &out, 16, 16, 4, image.data(), 90);
    return out;
}

} // namespace testpix
