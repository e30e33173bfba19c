/*
 * Registers sprite frames by name, either one at a time or from an atlas file. Loading an atlas
 * reads and parses the JSON, obtains the texture from the texture cache or from disk, builds the
 * frames and only then enters them in the map. Each entry remembers the file it came from, so that
 * one atlas's frames can be removed together.
 */
#include "engine/texture/SpriteFrameCache.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/AtlasFile.h"
#include "engine/texture/TextureCache.h"

#include <vector>

namespace engine {

namespace {

// Keeps the trailing slash, so a file name can be appended directly: "ui/menu.json" gives "ui/",
// and a bare file name gives an empty folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The atlas's texture: from the texture cache, else loaded and checked against the declared
// size before it is cached. Null when it cannot be had, with `error` set unless the decoder
// already logged why.
Texture2D* atlasTexture(const std::string& key, const AtlasFile& atlas, std::string& error) {
    TextureCache* cache = TextureCache::getInstance();
    Texture2D* texture = cache->getTextureForKey(key);
    Image loaded;
    if (!texture) {
        const std::vector<std::uint8_t> data = FileUtils::getInstance()->getDataFromFile(key);
        if (data.empty()) {
            error = "\"texture\": cannot read " + key;
            return nullptr;
        }
        if (!loaded.loadFromMemory(data.data(), data.size(), key)) {
            // The decoder has logged the error line, naming the picture.
            error.clear();
            return nullptr;
        }
    }
    // A texture that was already cached is measured too, since it may have been loaded without
    // this atlas.
    const int width = texture ? texture->getPixelsWide() : loaded.width();
    const int height = texture ? texture->getPixelsHigh() : loaded.height();
    if (width != atlas.width || height != atlas.height) {
        error = "\"width\"/\"height\" " + std::to_string(atlas.width) + "x" +
                std::to_string(atlas.height) + " differ from the texture's " +
                std::to_string(width) + "x" + std::to_string(height);
        return nullptr;
    }
    // The image enters the cache only after the size check, so a mismatched picture is not left
    // there.
    return texture ? texture : cache->addImage(std::move(loaded), key);
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    static SpriteFrameCache instance;
    return &instance;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& jsonFile) {
    const std::string text = FileUtils::getInstance()->getStringFromFile(jsonFile);
    // An empty file is reported in the same way as an unreadable one.
    if (text.empty()) {
        log("sprite frames: " + jsonFile + ": cannot read the file");
        return false;
    }
    std::string error;
    const std::optional<AtlasFile> atlas = parseAtlasFile(text, error);
    if (!atlas) {
        log("sprite frames: " + jsonFile + ": " + error);
        return false;
    }
    // The texture's path is relative to the atlas, and the joined path is also its key in the
    // texture cache.
    Texture2D* texture = atlasTexture(folderOf(jsonFile) + atlas->texture, *atlas, error);
    if (!texture) {
        if (!error.empty()) {
            log("sprite frames: " + jsonFile + ": " + error);
        }
        return false;
    }
    std::vector<RefPtr<SpriteFrame>> frames;
    frames.reserve(atlas->frames.size());
    for (const AtlasFrame& f : atlas->frames) {
        const Rect rect(static_cast<float>(f.x), static_cast<float>(f.y),
                        static_cast<float>(f.width), static_cast<float>(f.height));
        frames.emplace_back(f.hasSlice ? SpriteFrame::create(texture, rect, f.slice)
                                       : SpriteFrame::create(texture, rect));
    }
    // Registration waits until the whole atlas has been read and its frames built, so the earlier
    // failures leave the map untouched. Replacing an entry also replaces its file, so the name now
    // belongs to this atlas.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        _frames[atlas->frames[i].name] = {frames[i], jsonFile};
    }
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) {
        logError("sprite frames: no frame for " + name);
        return;
    }
    // The empty file name marks a frame that came from no atlas, so removing an atlas by its name
    // leaves it in place.
    _frames[name] = {RefPtr<SpriteFrame>(frame), ""};
}

// The cache keeps its reference; a caller that holds the pointer beyond a removal or replacement
// needs one of its own.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    const auto it = _frames.find(name);
    return it == _frames.end() ? nullptr : it->second.frame.get();
}

bool SpriteFrameCache::hasSpriteFrame(const std::string& name) const {
    return _frames.count(name) != 0;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    _frames.erase(name);
}

// Compares the path as text, so it must be spelled as it was when the atlas was added. Frames
// since replaced by another atlas stay.
void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& jsonFile) {
    std::erase_if(_frames,
                  [&jsonFile](const auto& entry) { return entry.second.file == jsonFile; });
}

void SpriteFrameCache::removeSpriteFrames() {
    _frames.clear();
}

} // namespace engine
