#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace assets {

// An ARGB32 cairo image surface (premultiplied) together with its drawing context.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_t* cr() const { return cr_.get(); }

    // Copies all of src with its top-left corner at (x, y), replacing the pixels there.
    void blit(const Canvas& src, int x, int y);

    // Writes a w x h block of white pixels whose alpha is the given coverage (row-major),
    // with its top-left corner at (x, y).
    void putWhite(int x, int y, int w, int h, std::span<const std::uint8_t> coverage);

    void writePng(const std::filesystem::path& path) const;

private:
    struct SurfaceDeleter {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    struct ContextDeleter {
        void operator()(cairo_t* c) const { cairo_destroy(c); }
    };

    int width_;
    int height_;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
    std::unique_ptr<cairo_t, ContextDeleter> cr_;
};

} // namespace assets
