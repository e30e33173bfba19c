#pragma once

#include "engine/renderer/Renderer.h"

#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

namespace engine {

// A pixman image over the pixels of a cairo image surface, which must outlive it.
pixman_image_t* imageOf(cairo_surface_t* surface);

// A cairo image surface (premultiplied ARGB32) with a reusable pattern and a small cache of
// tinted copies. Tinted copies are filled lazily in tiles, so drawing one atlas frame tinted
// only tints the tiles under that frame.
class CairoTexture final : public RendererTexture {
public:
    static const char kBackend;

    CairoTexture(const Image& image);
    CairoTexture(int width, int height);
    ~CairoTexture() override;

    Image toImage() const override;

    cairo_surface_t* surface() const { return _surface; }
    // Unique to this texture for the program's run.
    std::uint64_t serial() const { return _serial; }
    // Changes whenever the pixels may have changed.
    std::uint64_t generation() const { return _generation; }
    // The surface's pixels for direct compositing.
    pixman_image_t* image() const { return _image; }
    // The untinted pattern, or a tinted one whose tiles under `region` are up to date.
    cairo_pattern_t* pattern(Tint tint, const PixelRect& region);
    // The same picture as pattern() gives, for direct compositing.
    pixman_image_t* image(Tint tint, const PixelRect& region);

    // A drawing context on the surface, created on first use; marks tinted copies stale.
    cairo_t* beginDrawing();

private:
    struct Tinted {
        std::uint32_t key = 0;
        std::uint64_t lastUse = 0;
        std::uint64_t generation = 0;
        cairo_surface_t* surface = nullptr;
        cairo_pattern_t* pattern = nullptr;
        pixman_image_t* image = nullptr;
        std::vector<std::uint8_t> tilesDone;
    };

    static constexpr int kTile = 64;
    static constexpr std::size_t kMaxTints = 8;

    void setUp();
    Tinted& tintedEntry(std::uint32_t key);
    void tintTiles(Tinted& entry, Tint tint, const PixelRect& region);

    cairo_surface_t* _surface = nullptr;
    cairo_pattern_t* _pattern = nullptr;
    pixman_image_t* _image = nullptr;
    cairo_t* _context = nullptr;
    std::vector<Tinted> _tints;
    std::uint64_t _useClock = 0;
    std::uint64_t _generation = 0;
    std::uint64_t _serial = 0;
    int _tilesX = 0;
    int _tilesY = 0;
};

} // namespace engine
