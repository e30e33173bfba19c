#include "engine/2d/MotionSnap.h"

#include "engine/renderer/Renderer.h"

#include <cmath>

namespace engine {

Matrix2D MotionSnap::place(const Renderer& renderer, const Matrix2D& matrix) {
    const Matrix2D target = renderer.targetTransform();
    const Matrix2D toPixels = target * matrix;
    const bool moved = _drawn && !(toPixels == _last);
    _last = toPixels;
    _drawn = true;
    if (!moved || toPixels.b != 0.0f || toPixels.c != 0.0f) {
        return matrix;
    }
    Matrix2D snapped = toPixels;
    snapped.tx = std::floor(toPixels.tx + 0.5f);
    snapped.ty = std::floor(toPixels.ty + 0.5f);
    if (snapped == toPixels) {
        return matrix;
    }
    return target.inverse() * snapped;
}

} // namespace engine
