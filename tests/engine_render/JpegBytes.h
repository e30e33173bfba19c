/*
 * Makes JPEG bytes in memory for the image tests by running an RGBA image through libjpeg row by
 * row, so no binary fixture is needed.
 */
#pragma once

#include "engine_render/PixelHelpers.h"

#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testpix {

// The picture as a baseline JPEG (libjpeg-turbo, alpha dropped).
inline std::vector<std::uint8_t> encodeJpeg(const engine::Image& image, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 4;
    // The RGBA input layout is a libjpeg-turbo extension. It has to be set before
    // jpeg_set_defaults, which derives the file's colour space from it.
    cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The library takes a non-const row pointer but only reads from it when compressing.
        JSAMPROW row = const_cast<std::uint8_t*>(image.data()) +
                       static_cast<std::size_t>(cinfo.next_scanline) * image.width() * 4;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer with malloc, so it is copied out first and then freed
    // here.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A 16 x 16 JPEG of one orange-red colour, quality 90.
inline std::vector<std::uint8_t> jpegBytes() {
    return encodeJpeg(solid(16, 16, 200, 60, 20), 90);
}

} // namespace testpix
