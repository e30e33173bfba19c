/*
 * Holds a picture as premultiplied pixels that cairo draws from through a pattern and pixman
 * composites from through an image, both over one surface. A white tint uses that surface
 * directly. Another tint goes through a small set of tinted copies: one is found or recycled by
 * key, then the 64-pixel tiles under the requested region are multiplied in if they are not yet
 * done. Starting to draw on the texture raises a generation number, and a copy that lags behind it
 * drops its finished tiles on its next use.
 */
#include "engine/renderer/CairoTexture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

// Nothing is copied: the image borrows the surface's memory and stride. Any format other than A8
// is treated as 32-bit ARGB.
pixman_image_t* imageOf(cairo_surface_t* surface) {
    const bool alpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8;
    return pixman_image_create_bits(
        alpha ? PIXMAN_a8 : PIXMAN_a8r8g8b8, cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface),
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface)),
        cairo_image_surface_get_stride(surface));
}

const char CairoTexture::kBackend = 0;

CairoTexture::CairoTexture(const Image& image)
    : RendererTexture(image.width(), image.height(), &kBackend) {
    // Cairo clears a new image surface, so an empty image leaves one transparent pixel here.
    _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, image.width()),
                                          std::max(1, image.height()));
    if (!image.empty() && cairo_surface_status(_surface) == CAIRO_STATUS_SUCCESS) {
        // Cairo requires a flush before its pixels are touched directly and a dirty mark
        // afterwards.
        cairo_surface_flush(_surface);
        image.writePremultipliedArgb32(cairo_image_surface_get_data(_surface),
                                       cairo_image_surface_get_stride(_surface));
        cairo_surface_mark_dirty(_surface);
    }
    setUp();
}

CairoTexture::CairoTexture(int width, int height)
    : RendererTexture(std::max(1, width), std::max(1, height), &kBackend) {
    _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, this->width(), this->height());
    setUp();
}

void CairoTexture::setUp() {
    static std::atomic<std::uint64_t> serials{0};
    // Counting starts at 1, and the atomic increment keeps serials distinct even when textures are
    // created on several threads.
    _serial = ++serials;
    _image = imageOf(_surface);
    _pattern = cairo_pattern_create_for_surface(_surface);
    // Padding repeats the edge pixels, so bilinear sampling at the border does not blend with
    // transparency.
    cairo_pattern_set_extend(_pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(_pattern, CAIRO_FILTER_BILINEAR);
    // Rounds up so a partial tile counts: a width of 130 gives 193 / 64 = 3 tiles, the last 2
    // pixels wide.
    _tilesX = (width() + kTile - 1) / kTile;
    _tilesY = (height() + kTile - 1) / kTile;
    // The list stops growing at this size, so adding an entry never moves the others.
    _tints.reserve(kMaxTints);
}

CairoTexture::~CairoTexture() {
    for (Tinted& entry : _tints) {
        // The image goes before the surface because it points into the surface's pixels without
        // holding a reference.
        pixman_image_unref(entry.image);
        cairo_pattern_destroy(entry.pattern);
        cairo_surface_destroy(entry.surface);
    }
    if (_context) {
        cairo_destroy(_context);
    }
    pixman_image_unref(_image);
    cairo_pattern_destroy(_pattern);
    cairo_surface_destroy(_surface);
}

Image CairoTexture::toImage() const {
    cairo_surface_flush(_surface);
    return Image::fromPremultipliedArgb32(cairo_image_surface_get_data(_surface), width(), height(),
                                          cairo_image_surface_get_stride(_surface));
}

// The texture keeps ownership of the context. Call this before each round of drawing, since the
// generation rises here and not when pixels change.
cairo_t* CairoTexture::beginDrawing() {
    if (!_context) {
        _context = cairo_create(_surface);
    }
    ++_generation;
    return _context;
}

// Tiles outside the region may be blank or hold an older tint, so the result is good for that
// region only.
cairo_pattern_t* CairoTexture::pattern(Tint tint, const PixelRect& region) {
    if (tint.isWhite()) {
        return _pattern;
    }
    Tinted& entry = tintedEntry(tint.key());
    tintTiles(entry, tint, region);
    return entry.pattern;
}

pixman_image_t* CairoTexture::image(Tint tint, const PixelRect& region) {
    if (tint.isWhite()) {
        return _image;
    }
    Tinted& entry = tintedEntry(tint.key());
    tintTiles(entry, tint, region);
    return entry.image;
}

CairoTexture::Tinted& CairoTexture::tintedEntry(std::uint32_t key) {
    ++_useClock;
    for (Tinted& entry : _tints) {
        if (entry.surface && entry.key == key) {
            entry.lastUse = _useClock;
            return entry;
        }
    }
    Tinted* slot = nullptr;
    if (_tints.size() < kMaxTints) {
        slot = &_tints.emplace_back();
        slot->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width(), height());
        slot->pattern = cairo_pattern_create_for_surface(slot->surface);
        cairo_pattern_set_extend(slot->pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(slot->pattern, CAIRO_FILTER_BILINEAR);
        slot->image = imageOf(slot->surface);
        slot->tilesDone.assign(static_cast<std::size_t>(_tilesX) * _tilesY, 0);
    } else {
        // With every slot taken, the least recently used one gives up its surface, pattern and
        // image for reuse; clearing the flags is enough, as old pixels are overwritten tile by
        // tile.
        slot = &*std::min_element(_tints.begin(), _tints.end(), [](const auto& l, const auto& r) {
            return l.lastUse < r.lastUse;
        });
        std::fill(slot->tilesDone.begin(), slot->tilesDone.end(), 0);
    }
    slot->key = key;
    slot->lastUse = _useClock;
    slot->generation = _generation;
    return *slot;
}

void CairoTexture::tintTiles(Tinted& entry, Tint tint, const PixelRect& region) {
    if (entry.generation != _generation) {
        std::fill(entry.tilesDone.begin(), entry.tilesDone.end(), 0);
        entry.generation = _generation;
    }
    // Bilinear sampling reads one pixel beyond the region.
    auto clampTile = [](float v, int limit) {
        // Clamping keeps regions that overhang the texture in range. For x = 60 and width 10, the
        // edges 59 and 71 give tiles 0 and 1.
        return std::clamp(static_cast<int>(std::floor(v)) / kTile, 0, limit - 1);
    };
    const int tx0 = clampTile(region.x - 1, _tilesX);
    const int ty0 = clampTile(region.y - 1, _tilesY);
    const int tx1 = clampTile(region.x + region.width + 1, _tilesX);
    const int ty1 = clampTile(region.y + region.height + 1, _tilesY);
    bool flushed = false;
    // Both surfaces share a format and width, so one stride serves both.
    const int stride = cairo_image_surface_get_stride(_surface);
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            std::uint8_t& done = entry.tilesDone[static_cast<std::size_t>(ty) * _tilesX + tx];
            if (done) {
                continue;
            }
            // Flushing waits for the first missing tile, so a fully tinted region costs no flush.
            if (!flushed) {
                cairo_surface_flush(_surface);
                cairo_surface_flush(entry.surface);
                flushed = true;
            }
            const int x0 = tx * kTile;
            const int y0 = ty * kTile;
            const int x1 = std::min(width(), x0 + kTile);
            const int y1 = std::min(height(), y0 + kTile);
            const std::uint8_t* src = cairo_image_surface_get_data(_surface);
            std::uint8_t* dst = cairo_image_surface_get_data(entry.surface);
            for (int y = y0; y < y1; ++y) {
                const auto* in = reinterpret_cast<const std::uint32_t*>(src + y * stride);
                auto* out = reinterpret_cast<std::uint32_t*>(dst + y * stride);
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t p = in[x];
                    auto mul = [](std::uint32_t c, std::uint32_t t) {
                        // Rounded division by 255 without a divide: 200 * 128 + 128 = 25728, plus
                        // 100 is 25828, shifted gives 100. 255 * 255 gives exactly 255.
                        const std::uint32_t v = c * t + 128;
                        return (v + (v >> 8)) >> 8;
                    };
                    // Alpha is kept and colours can only shrink, so no channel exceeds alpha and
                    // the pixel stays validly premultiplied.
                    out[x] = (p & 0xFF000000u) | (mul((p >> 16) & 0xFF, tint.r) << 16) |
                             (mul((p >> 8) & 0xFF, tint.g) << 8) | mul(p & 0xFF, tint.b);
                }
            }
            cairo_surface_mark_dirty_rectangle(entry.surface, x0, y0, x1 - x0, y1 - y0);
            done = 1;
        }
    }
}

} // namespace engine
