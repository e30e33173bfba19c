/*
 * Repacks an AffineTransform as the Matrix2D that renderer draw calls take.
 */
#pragma once

#include "engine/math/AffineTransform.h"
#include "engine/renderer/RenderTypes.h"

namespace engine::ui {

inline Matrix2D toMatrix(const AffineTransform& t) {
    return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}

} // namespace engine::ui
