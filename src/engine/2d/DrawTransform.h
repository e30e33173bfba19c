#pragma once

#include "engine/math/AffineTransform.h"
#include "engine/renderer/RenderTypes.h"

namespace engine {

// Node transforms and renderer matrices share one layout: x' = a*x + c*y + tx,
// y' = b*x + d*y + ty, both in design points with y up.
constexpr Matrix2D toMatrix2D(const AffineTransform& t) {
    return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}

} // namespace engine
