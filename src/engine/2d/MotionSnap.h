#pragma once

#include "engine/renderer/RenderTypes.h"

namespace engine {

class Renderer;

// Where a drawing that moves lands on the target's pixels. A drawing that stands where it stood
// in its last frame is drawn exactly where it is. One that moved, and is neither turned nor
// skewed, starts on the nearest whole pixel: it looks the same wherever it moves (no shimmer from
// resampling), and a kept picture of it serves every frame of the move. When the move ends it
// settles on its exact place, less than half a pixel away.
class MotionSnap {
public:
    // The matrix to draw with this frame, given the drawing's exact one.
    Matrix2D place(const Renderer& renderer, const Matrix2D& matrix);

private:
    Matrix2D _last;
    bool _drawn = false;
};

} // namespace engine
