#pragma once

#include "FontBaker.h"

#include <filesystem>
#include <string>

namespace assets {

// What writeBitmapFont wrote.
struct BitmapFontFiles {
    std::string description; // the .fnt text
    int pageWidth = 0;
    int pageHeight = 0;
};

// Writes `<stem>.fnt` and its page `<stem>_0.png` (white glyphs whose alpha is the coverage,
// on transparent) into the folder of `fntPath`. `spacing` transparent pixels separate the
// glyphs on the page.
BitmapFontFiles writeBitmapFont(const BakedFont& font, const std::filesystem::path& fntPath,
                                int pageWidth, int spacing);

} // namespace assets
