#pragma once

namespace engine {

// Bits per channel of the drawing surface the program creates.
struct RenderSurfaceAttributes {
    int red = 8;
    int green = 8;
    int blue = 8;
    int alpha = 8;
    int depth = 24;
    int stencil = 8;

    friend bool operator==(const RenderSurfaceAttributes&,
                           const RenderSurfaceAttributes&) = default;
};

} // namespace engine
