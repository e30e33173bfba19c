/*
 * Computes the scale and centring offsets that make a design area cover a whole frame.
 */
#include "engine/renderer/RenderTypes.h"

#include <algorithm>

namespace engine {

Viewport Viewport::noBorder(int frameWidth, int frameHeight, float designWidth,
                            float designHeight) {
    Viewport view;
    if (frameWidth <= 0 || frameHeight <= 0 || designWidth <= 0 || designHeight <= 0) {
        return view;
    }
    view.scale = std::max(static_cast<float>(frameWidth) / designWidth,
                          static_cast<float>(frameHeight) / designHeight);
    // A 1920x1080 frame with a 960x640 design gives scale 2, offsetX 0 and offsetY -100.
    view.offsetX = (static_cast<float>(frameWidth) - designWidth * view.scale) * 0.5f;
    view.offsetY = (static_cast<float>(frameHeight) - designHeight * view.scale) * 0.5f;
    return view;
}

} // namespace engine
