// Layout files and bitmap-font files from untrusted text.
#include "Quiet.h"
#include "engine/font/BitmapFont.h"
#include "engine/ui/LayoutLoader.h"

#include <cstdint>
#include <string>

// Both parsers get the same text, and the second runs whether or not the first accepts it. A null
// root only skips the retain and release pair.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (engine::ui::Widget* root = engine::ui::LayoutLoader::loadString(text, "fuzz")) {
        root->retain();
        root->release();
    }
    engine::BitmapFont::parse(text, "fuzz.fnt", "");
    return 0;
}
