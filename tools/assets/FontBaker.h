#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assets {

// One rendered character: its coverage bitmap (padding included) and its metrics in pixels,
// measured as in an AngelCode BMFont file.
struct BakedGlyph {
    int id = 0; // Unicode code point
    int width = 0;
    int height = 0;
    int xoffset = 0; // from the pen position to the bitmap's left edge
    int yoffset = 0; // from the top of the line to the bitmap's top edge
    int xadvance = 0;
    std::vector<std::uint8_t> coverage; // width * height, row-major
};

struct KerningPair {
    int first = 0;
    int second = 0;
    int amount = 0; // pixels added to the advance of `first` when `second` follows
};

struct BakedFont {
    std::string face; // family and style, e.g. "Lato Light"
    bool bold = false;
    int size = 0;
    int lineHeight = 0;
    int base = 0; // from the top of the line to the baseline
    int padding = 0;
    std::vector<BakedGlyph> glyphs; // in the order of the requested code points
    std::vector<KerningPair> kernings;
};

// Renders the code points of a TrueType font at `pixelSize` pixels per em, unhinted and
// anti-aliased, with `padding` transparent pixels around every bitmap. Line height and base
// come from the font's Windows metrics; advances and kerning are rounded to whole pixels and
// only non-zero kerning pairs are kept. A code point the font lacks is an error.
BakedFont bakeFont(const std::filesystem::path& fontFile, int pixelSize,
                   const std::vector<int>& codePoints, int padding);

// The Latin-1 code points a game font holds: 32 to 126 and 160 to 255.
std::vector<int> latin1CodePoints();

} // namespace assets
