/*
 * Lays out baked glyphs on a single page and writes that page as a PNG with a BMFont text
 * description beside it. Glyph sizes go through packShelves(), and the resulting places are used
 * twice: to put the coverage on the canvas and to fill in the char lines. Both loops rely on
 * places having the order of font.glyphs.
 */
#include "BitmapFontWriter.h"

#include "Canvas.h"
#include "ShelfPacker.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace assets {

BitmapFontFiles writeBitmapFont(const BakedFont& font, const std::filesystem::path& fntPath,
                                int pageWidth, int spacing) {
    std::vector<RectSize> sizes;
    for (const BakedGlyph& glyph : font.glyphs) {
        sizes.push_back({glyph.width, glyph.height});
    }
    const PackedPage page = packShelves(sizes, pageWidth, spacing);
    // For "fonts/menu.fnt" this gives "menu_0.png".
    const std::string pageFile = fntPath.stem().string() + "_0.png";

    Canvas canvas(page.width, page.height);
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
        const BakedGlyph& glyph = font.glyphs[i];
        // Blank glyphs such as the space have no pixels to copy. They still get a char line below,
        // because their advance moves the pen.
        if (glyph.width > 0 && glyph.height > 0) {
            canvas.putWhite(page.places[i].x, page.places[i].y, glyph.width, glyph.height,
                            glyph.coverage);
        }
    }

    const int p = font.padding;
    // The text is collected in memory first, since it is both written to the file and returned to
    // the caller.
    std::ostringstream out;
    out << "info face=\"" << font.face << "\" size=" << font.size << " bold=" << (font.bold ? 1 : 0)
        << " italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=" << p << ',' << p
        << ',' << p << ',' << p << " spacing=" << spacing << ',' << spacing << " outline=0\n";
    out << "common lineHeight=" << font.lineHeight << " base=" << font.base
        << " scaleW=" << page.width << " scaleH=" << page.height
        << " pages=1 packed=0 alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4\n";
    // The page is named without a folder, so the PNG has to stay in the same folder as the .fnt
    // file.
    out << "page id=0 file=\"" << pageFile << "\"\n";
    // This count must equal the number of char lines that follow, so blank glyphs are included.
    out << "chars count=" << font.glyphs.size() << '\n';
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
        const BakedGlyph& glyph = font.glyphs[i];
        out << "char id=" << glyph.id << " x=" << page.places[i].x << " y=" << page.places[i].y
            << " width=" << glyph.width << " height=" << glyph.height
            << " xoffset=" << glyph.xoffset << " yoffset=" << glyph.yoffset
            << " xadvance=" << glyph.xadvance << " page=0 chnl=15\n";
    }
    out << "kernings count=" << font.kernings.size() << '\n';
    for (const KerningPair& pair : font.kernings) {
        out << "kerning first=" << pair.first << " second=" << pair.second
            << " amount=" << pair.amount << '\n';
    }

    canvas.writePng(fntPath.parent_path() / pageFile);
    // Binary mode makes the bytes in the file match the returned description.
    std::ofstream file(fntPath, std::ios::binary);
    file << out.str();
    if (!file) {
        throw std::runtime_error("cannot write " + fntPath.string());
    }
    return {out.str(), page.width, page.height};
}

} // namespace assets
