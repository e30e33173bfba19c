#pragma once

#include <cairo.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace assets {

// Nine-slice insets in pixels from each edge of a frame.
struct NineSlice {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// One frame of the UI atlas: its name, size, optional nine-slice insets and the code that
// draws it into a context whose origin is the frame's top-left corner.
struct FrameSpec {
    std::string name;
    int width = 0;
    int height = 0;
    std::optional<NineSlice> slice;
    std::function<void(cairo_t*)> draw;
};

// Every sprite-sheet frame the game names.
std::vector<FrameSpec> uiFrames();

} // namespace assets
