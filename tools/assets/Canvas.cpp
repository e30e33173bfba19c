/*
 * Wraps a cairo image surface and its context for drawing, copying and saving. Drawing goes
 * through cairo, except in putWhite(), which writes pixels directly and so has to tell cairo
 * before and after. Failures surface as exceptions.
 */
#include "Canvas.h"

#include <stdexcept>
#include <string>

namespace assets {

// Cairo reports a failed creation through the surface's status, not a null pointer, so the status
// is checked before a context is made.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
    if (width <= 0 || height <= 0 || cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot create a " + std::to_string(width) + "x" +
                                 std::to_string(height) + " image");
    }
    cr_.reset(cairo_create(surface_.get()));
}

void Canvas::blit(const Canvas& src, int x, int y) {
    cairo_surface_flush(src.surface_.get());
    cairo_save(cr());
    // SOURCE replaces pixels, transparent ones included. Without the clip, the paint would also
    // erase everything outside src's rectangle.
    cairo_set_operator(cr(), CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr(), x, y, src.width(), src.height());
    cairo_clip(cr());
    cairo_set_source_surface(cr(), src.surface_.get(), x, y);
    cairo_paint(cr());
    cairo_restore(cr());
}

void Canvas::putWhite(int x, int y, int w, int h, std::span<const std::uint8_t> coverage) {
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > width_ || y + h > height_ ||
        coverage.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        throw std::out_of_range("pixel block outside the image");
    }
    cairo_surface_flush(surface_.get());
    unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    for (int row = 0; row < h; ++row) {
        // The stride counts bytes and may exceed 4 * width, so the row is found on the byte
        // pointer before the cast.
        auto* out =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y + row) * stride);
        for (int col = 0; col < w; ++col) {
            const std::uint32_t a = coverage[static_cast<std::size_t>(row) * w + col];
            // Premultiplied white has its colour channels equal to alpha, so the multiplication
            // copies a into all four bytes: 0x80 becomes 0x80808080.
            out[x + col] = a * 0x01010101u;
        }
    }
    cairo_surface_mark_dirty_rectangle(surface_.get(), x, y, w, h);
}

void Canvas::writePng(const std::filesystem::path& path) const {
    cairo_surface_flush(surface_.get());
    if (cairo_surface_write_to_png(surface_.get(), path.c_str()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace assets
