#pragma once

#include "engine/math/Rect.h"
#include "engine/math/Vec2.h"

namespace engine {

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    static constexpr AffineTransform identity() { return {}; }
    static constexpr AffineTransform translation(float x, float y) {
        return {1.0f, 0.0f, 0.0f, 1.0f, x, y};
    }

    constexpr Vec2 apply(const Vec2& p) const {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
    }
    // The axis-aligned bounds of the transformed rectangle.
    Rect apply(const Rect& r) const;

    // A transform without inverse (zero scale) gives NaN components: no point maps into it.
    AffineTransform inverse() const;

    // (outer * inner).apply(p) == outer.apply(inner.apply(p)).
    friend constexpr AffineTransform operator*(const AffineTransform& outer,
                                               const AffineTransform& inner) {
        return {outer.a * inner.a + outer.c * inner.b,
                outer.b * inner.a + outer.d * inner.b,
                outer.a * inner.c + outer.c * inner.d,
                outer.b * inner.c + outer.d * inner.d,
                outer.a * inner.tx + outer.c * inner.ty + outer.tx,
                outer.b * inner.tx + outer.d * inner.ty + outer.ty};
    }

    friend constexpr bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

} // namespace engine
