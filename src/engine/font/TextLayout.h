#pragma once

#include "engine/font/BitmapFont.h"
#include "engine/renderer/RenderTypes.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace engine {

enum class TextAlign { Left, Center, Right };

struct TextLayoutOptions {
    TextAlign align = TextAlign::Left;
    // Wrap at spaces (a word longer than a line breaks between characters); 0 means no limit.
    float maxLineWidth = 0;
    // Shifts every glyph; the content size is unchanged.
    float offsetX = 0;
    float offsetY = 0;
};

// A glyph to draw: `source` on font page `page`, over `x, y, width, height` in the content
// box (points, origin bottom left, y up).
struct GlyphQuad {
    int page = 0;
    PixelRect source;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::size_t line = 0;
};

struct TextLayout {
    std::vector<GlyphQuad> glyphs;
    std::vector<float> lineWidths;
    // The widest line by advances (and kerning), and lines × line height.
    float width = 0;
    float height = 0;
};

// Lays out UTF-8 text in font units; "\n" breaks lines, characters the font lacks are skipped.
// Reuses `out`'s storage.
void layoutText(const BitmapFont& font, std::string_view utf8, const TextLayoutOptions& options,
                TextLayout& out);
TextLayout layoutText(const BitmapFont& font, std::string_view utf8,
                      const TextLayoutOptions& options = {});

// Decodes UTF-8; malformed sequences become U+FFFD.
void decodeUtf8(std::string_view text, std::vector<std::uint32_t>& out);

} // namespace engine
