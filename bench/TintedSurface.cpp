/*
 * Copies an image into a new cairo surface as premultiplied ARGB32 and then scales red, green and
 * blue in place by the tint, leaving alpha as it was.
 */
#include "TintedSurface.h"

#include <cstdint>

cairo_surface_t* createTintedSurface(const engine::Image& image, engine::Tint tint) {
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width(), image.height());
    // Cairo requires a flush before its pixels are written directly, and the mark_dirty below once
    // they have changed.
    cairo_surface_flush(s);
    image.writePremultipliedArgb32(cairo_image_surface_get_data(s),
                                   cairo_image_surface_get_stride(s));
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride);
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t p = row[x];
            // Rounded as the renderer rounds its tinted copies.
            auto mul = [](std::uint32_t c, std::uint32_t t) {
                // Divides c * t by 255, rounded, without a division: 255 * 255 + 128 = 65153, plus
                // 254 is 65407, and the shift gives 255.
                const std::uint32_t v = c * t + 128;
                return (v + (v >> 8)) >> 8;
            };
            row[x] = (p & 0xFF000000u) | (mul((p >> 16) & 0xFF, tint.r) << 16) |
                     (mul((p >> 8) & 0xFF, tint.g) << 8) | mul(p & 0xFF, tint.b);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}
