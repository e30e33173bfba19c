#pragma once

#include "engine/font/BitmapFont.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

// Bitmap fonts by the path they were asked for; resolved through FileUtils.
class FontCache {
public:
    static FontCache* getInstance();

    // Null (and one error line) when the font cannot be loaded; failures are not cached.
    std::shared_ptr<BitmapFont> get(const std::string& path);
    void remove(const std::string& path);
    void clear();

private:
    std::map<std::string, std::shared_ptr<BitmapFont>> _fonts;
};

} // namespace engine
