/*
 * Renders selected characters of a font file into coverage bitmaps with pixel metrics, using
 * FreeType. bakeFont() opens and scales the face, derives the line metrics, then calls
 * renderGlyph() for each code point and finally collects the kerning. The baseline has to be known
 * before the first glyph is rendered, since each vertical offset is measured from it.
 */
#include "FontBaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <memory>
#include <stdexcept>

namespace assets {
namespace {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Converts font units to whole pixels: 1900 units at 42 px with 2048 units per em are 38.96, hence
// 39.
int scaled(long fontUnits, int pixelSize, int unitsPerEm) {
    return static_cast<int>(std::lround(static_cast<double>(fontUnits) * pixelSize / unitsPerEm));
}

BakedGlyph renderGlyph(FT_Face face, int codePoint, int base, int padding) {
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(codePoint));
    // Index 0 is FreeType's answer for a character that the font does not map.
    if (index == 0) {
        throw std::runtime_error("the font has no glyph for U+" + std::to_string(codePoint));
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) {
        throw std::runtime_error("cannot render U+" + std::to_string(codePoint));
    }
    // The slot belongs to the face and is overwritten by the next load, so the pixels must be
    // copied out before this function returns.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0) {
        throw std::runtime_error("unexpected bitmap mode for U+" + std::to_string(codePoint));
    }

    BakedGlyph glyph;
    glyph.id = codePoint;
    // The linear advance is a 16.16 fixed-point number of pixels: 1409024 / 65536 is 21.5, which
    // rounds to 22.
    glyph.xadvance = static_cast<int>(std::lround(slot->linearHoriAdvance / 65536.0));
    // A glyph without ink, such as the space, keeps its advance but gets no padding, so its size
    // stays 0 x 0.
    if (bitmap.width == 0 || bitmap.rows == 0) {
        return glyph;
    }
    const int inkWidth = static_cast<int>(bitmap.width);
    const int inkHeight = static_cast<int>(bitmap.rows);
    // Padding enlarges the bitmap on both sides and moves its origin up and left, so the ink stays
    // in place. With 10 x 20 ink, padding 3, left 1, top 30 and base 40, the glyph is 16 x 26 at
    // offset (-2, 7).
    glyph.width = inkWidth + 2 * padding;
    glyph.height = inkHeight + 2 * padding;
    glyph.xoffset = slot->bitmap_left - padding;
    glyph.yoffset = base - slot->bitmap_top - padding;
    glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * glyph.height, 0);
    for (int row = 0; row < inkHeight; ++row) {
        // Rows are stepped by pitch, because FreeType may pad them beyond the bitmap's width.
        const unsigned char* in = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        std::uint8_t* out =
            glyph.coverage.data() + static_cast<std::size_t>(row + padding) * glyph.width + padding;
        for (int col = 0; col < inkWidth; ++col) {
            out[col] = in[col];
        }
    }
    return glyph;
}

} // namespace

BakedFont bakeFont(const std::filesystem::path& fontFile, int pixelSize,
                   const std::vector<int>& codePoints, int padding) {
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        throw std::runtime_error("cannot start FreeType");
    }
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), fontFile.c_str(), 0, &rawFace) != 0) {
        throw std::runtime_error("cannot open the font " + fontFile.string());
    }
    // Declared after the library so that it is destroyed first: FT_Done_FreeType also releases the
    // library's faces, and a later FT_Done_Face would touch freed memory.
    std::unique_ptr<FT_FaceRec_, FaceDeleter> face(rawFace);
    // A width of 0 tells FreeType to use the height for both directions.
    if (!FT_IS_SCALABLE(face.get()) || FT_Set_Pixel_Sizes(face.get(), 0, pixelSize) != 0) {
        throw std::runtime_error("cannot scale the font " + fontFile.string());
    }
    // The table is owned by the face and must not be freed here.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2));
    if (os2 == nullptr) {
        throw std::runtime_error("the font " + fontFile.string() + " has no OS/2 table");
    }

    const int unitsPerEm = face->units_per_EM;
    BakedFont font;
    font.face = std::string(face->family_name) + " " + face->style_name;
    font.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    font.size = pixelSize;
    font.padding = padding;
    font.base = scaled(os2->usWinAscent, pixelSize, unitsPerEm);
    // Ascent and descent are added before rounding: 10.4 and 10.4 pixels give 21, while rounding
    // each one first would give 20.
    font.lineHeight =
        scaled(static_cast<long>(os2->usWinAscent) + os2->usWinDescent, pixelSize, unitsPerEm);

    // Runs parallel to codePoints, so the kerning loops can look up by glyph index and store the
    // code point.
    std::vector<FT_UInt> indices;
    for (int codePoint : codePoints) {
        font.glyphs.push_back(renderGlyph(face.get(), codePoint, font.base, padding));
        indices.push_back(FT_Get_Char_Index(face.get(), static_cast<FT_ULong>(codePoint)));
    }

    if (FT_HAS_KERNING(face.get())) {
        for (std::size_t a = 0; a < indices.size(); ++a) {
            // Kerning depends on the order of the two characters, so every ordered pair is tried.
            // The 191 Latin-1 code points make 36481 lookups.
            for (std::size_t b = 0; b < indices.size(); ++b) {
                FT_Vector delta{};
                // Unscaled kerning arrives in font units and goes through scaled() like the line
                // metrics.
                if (FT_Get_Kerning(face.get(), indices[a], indices[b], FT_KERNING_UNSCALED,
                                   &delta) != 0) {
                    continue;
                }
                const int amount = scaled(delta.x, pixelSize, unitsPerEm);
                // Small values can round away: -20 units at 42 px and 2048 units per em are -0.41
                // pixels, so that pair is dropped.
                if (amount != 0) {
                    font.kernings.push_back({codePoints[a], codePoints[b], amount});
                }
            }
        }
    }
    return font;
}

// Leaves out 127 to 159, which are control codes without a printable shape.
std::vector<int> latin1CodePoints() {
    std::vector<int> codes;
    for (int c = 32; c <= 126; ++c) {
        codes.push_back(c);
    }
    for (int c = 160; c <= 255; ++c) {
        codes.push_back(c);
    }
    return codes;
}

} // namespace assets
