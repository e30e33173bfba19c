#include "engine/2d/MotionSnap.h"

#include "engine/renderer/Renderer.h"

#include <cmath>

namespace engine {

namespace {

// An anchor that moved less than this (rounding as its content changed size) stood still.
constexpr float kStill = 1.0f / 256.0f;

} // namespace

Matrix2D MotionSnap::place(const Renderer& renderer, const Matrix2D& matrix, float anchorX,
                           float anchorY) {
    const Matrix2D target = renderer.targetTransform();
    const Matrix2D toPixels = target * matrix;
    const float x = toPixels.a * anchorX + toPixels.c * anchorY + toPixels.tx;
    const float y = toPixels.b * anchorX + toPixels.d * anchorY + toPixels.ty;
    // Drawn into another target (a capture, a grid's picture) it is not sliding.
    const bool slid = _drawn && target == _target && toPixels.a == _last.a &&
                      toPixels.b == _last.b && toPixels.c == _last.c && toPixels.d == _last.d &&
                      (std::fabs(x - _anchorX) > kStill || std::fabs(y - _anchorY) > kStill);
    _last = toPixels;
    _target = target;
    _anchorX = x;
    _anchorY = y;
    _drawn = true;
    if (!slid) {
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
