/*
 * Keeps loaded bitmap fonts in a process-wide map, so a repeated request for a path shares one
 * parsed font until it is removed or cleared.
 */
#include "engine/font/FontCache.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

FontCache* FontCache::getInstance() {
    static FontCache instance;
    return &instance;
}

std::shared_ptr<BitmapFont> FontCache::get(const std::string& path) {
    if (const auto it = _fonts.find(path); it != _fonts.end()) {
        return it->second;
    }
    const std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) {
        log("font: not found: " + path);
        return nullptr;
    }
    auto font = BitmapFont::loadFile(full);
    if (font) {
        // The key is the requested path, not the resolved one, so a hit skips the file lookup.
        _fonts[path] = font;
    }
    return font;
}

void FontCache::remove(const std::string& path) {
    _fonts.erase(path);
}

void FontCache::clear() {
    _fonts.clear();
}

} // namespace engine
