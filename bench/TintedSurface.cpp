#include "TintedSurface.h"

#include <cstdint>

cairo_surface_t* createTintedSurface(const engine::Image& image, engine::Tint tint) {
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width(), image.height());
    cairo_surface_flush(s);
    image.writePremultipliedArgb32(cairo_image_surface_get_data(s),
                                   cairo_image_surface_get_stride(s));
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride);
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t p = row[x];
            row[x] = (p & 0xFF000000u) | ((((p >> 16) & 0xFF) * tint.r / 255) << 16) |
                     ((((p >> 8) & 0xFF) * tint.g / 255) << 8) | ((p & 0xFF) * tint.b / 255);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}
