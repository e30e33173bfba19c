// brenvia_assets <resources-folder> <font-folder>
// Regenerates the bitmap fonts, the UI atlas and the images. The font folder holds
// Lato-Light.ttf and Lato-Bold.ttf.
#include "AtlasWriter.h"
#include "BitmapFontWriter.h"
#include "FontBaker.h"
#include "Images.h"
#include "UiFrames.h"

#include <exception>
#include <filesystem>
#include <iostream>

namespace {

constexpr int glyphSize = 42;
constexpr int glyphPadding = 1;
constexpr int glyphSpacing = 2;
// Shared by both font pages and the UI atlas, so changing it affects all three layouts.
constexpr int pageWidth = 512;

// Padding is applied while baking the glyphs and spacing while laying out the page. The summary
// prints only after the writer returns, since the page size comes from its result.
void bake(const std::filesystem::path& fontFile, const std::filesystem::path& fntPath) {
    const assets::BakedFont font =
        assets::bakeFont(fontFile, glyphSize, assets::latin1CodePoints(), glyphPadding);
    const assets::BitmapFontFiles files =
        assets::writeBitmapFont(font, fntPath, pageWidth, glyphSpacing);
    std::cout << fntPath.string() << ": " << font.face << ", line height " << font.lineHeight
              << ", base " << font.base << ", " << font.glyphs.size() << " characters, "
              << font.kernings.size() << " kerning pairs, page " << files.pageWidth << "x"
              << files.pageHeight << "\n";
}

} // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so 3 means exactly two arguments. Misuse exits with 2, a
    // failed run with 1.
    if (argc != 3) {
        std::cerr << "usage: brenvia_assets <resources-folder> <font-folder>\n";
        return 2;
    }
    const std::filesystem::path resources = argv[1];
    const std::filesystem::path fonts = argv[2];
    try {
        const std::filesystem::path fontOut = resources / "Brenvia_fin";
        // Also creates the resources folder if it is absent, and does nothing when the folders
        // already exist.
        std::filesystem::create_directories(fontOut);
        bake(fonts / "Lato-Light.ttf", fontOut / "centrale_light.fnt");
        bake(fonts / "Lato-Bold.ttf", fontOut / "centrale_bold.fnt");

        const std::filesystem::path ui = resources / "ui";
        std::filesystem::create_directories(ui);
        assets::writeAtlas(assets::uiFrames(), ui, "ui_atlas", pageWidth);
        // Calling uiFrames() again builds a fresh list just for its count; no drawing happens
        // here.
        std::cout << (ui / "ui_atlas.json").string() << ": " << assets::uiFrames().size()
                  << " frames\n";

        assets::writeImages(resources);
    } catch (const std::exception& e) {
        // An exception skips the remaining steps, but output from the completed ones stays on
        // disk, so a failed run can leave a mix of new and old files.
        std::cerr << "brenvia_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
