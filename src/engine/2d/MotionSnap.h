#pragma once

#include "engine/renderer/RenderTypes.h"

namespace engine {

class Renderer;

// Where a drawing that slides lands on the target's pixels. A drawing whose anchor stands where
// it stood in its last frame is drawn exactly where it is (also when its content changed size
// about the anchor), and so is one whose size or turn changed (a rounded place would wobble as it
// spins or grows). One that only moved starts on the nearest whole pixel: it looks the same
// wherever it slides (no shimmer from resampling), and a kept picture of it serves every frame of
// the move. When the move ends it settles on its exact place, less than half a pixel away.
class MotionSnap {
public:
    // The matrix to draw with this frame, given the drawing's exact one and its anchor in local
    // points.
    Matrix2D place(const Renderer& renderer, const Matrix2D& matrix, float anchorX, float anchorY);

private:
    Matrix2D _last;
    Matrix2D _target;
    float _anchorX = 0;
    float _anchorY = 0;
    bool _drawn = false;
};

} // namespace engine
