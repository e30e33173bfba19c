/*
 * Maps rectangles through a 2D affine transform and inverts such transforms.
 */
#include "engine/math/AffineTransform.h"

#include <algorithm>
#include <limits>

namespace engine {

Rect AffineTransform::apply(const Rect& r) const {
    const Vec2 corners[] = {
        apply(Vec2(r.getMinX(), r.getMinY())), apply(Vec2(r.getMaxX(), r.getMinY())),
        apply(Vec2(r.getMinX(), r.getMaxY())), apply(Vec2(r.getMaxX(), r.getMaxY()))};
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    // Rotation or mirroring can make any corner the extreme one, so all four are compared; the
    // resulting size is not negative for finite input.
    for (const Vec2& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

AffineTransform AffineTransform::inverse() const {
    const float determinant = a * d - b * c;
    if (determinant == 0.0f) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan, nan, nan};
    }
    const float k = 1.0f / determinant;
    // The translation is undone through the inverted matrix: scale 2 with tx = 10 gives scale 0.5
    // and tx = -5.
    return {k * d, -k * b, -k * c, k * a, k * (c * ty - d * tx), k * (b * tx - a * ty)};
}

} // namespace engine
