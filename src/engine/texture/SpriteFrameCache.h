#pragma once

#include "engine/base/RefPtr.h"
#include "engine/texture/SpriteFrame.h"

#include <map>
#include <string>

namespace engine {

// Sprite frames by name, loaded from atlas files (docs/atlas-format.md). Main thread only.
class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // Loads an atlas JSON file (resolved through FileUtils) and its PNG, which goes into the
    // texture cache under the atlas's folder + the texture name. On any error: one error line
    // naming the file and the member, and nothing registered. A name already known is replaced.
    bool addSpriteFramesWithFile(const std::string& jsonFile);
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);

    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    bool hasSpriteFrame(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    // Removes the frames that the atlas file registered.
    void removeSpriteFramesFromFile(const std::string& jsonFile);
    void removeSpriteFrames();
    std::size_t getSpriteFrameCount() const { return _frames.size(); }

private:
    SpriteFrameCache() = default;

    struct Entry {
        RefPtr<SpriteFrame> frame;
        std::string file;
    };
    std::map<std::string, Entry> _frames;
};

} // namespace engine
