#pragma once

#include "engine/renderer/RenderTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One frame of an atlas file, in texture pixels from the top-left corner.
struct AtlasFrame {
    std::string name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool hasSlice = false;
    Insets slice;
};

// The checked content of an atlas JSON file (docs/atlas-format.md).
struct AtlasFile {
    std::string texture;
    int width = 0;
    int height = 0;
    std::vector<AtlasFrame> frames;
};

// Parses and checks every rule of the format except the PNG's size. On failure `error` names
// the member and what is wrong.
std::optional<AtlasFile> parseAtlasFile(std::string_view json, std::string& error);

} // namespace engine
