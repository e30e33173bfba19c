/*
 * Builds the polygon swept clockwise from the top centre by a percentage, and draws a quad clipped
 * to it. Full progress skips the polygon and draws the plain quad.
 */
#include "engine/renderer/RadialProgress.h"

#include <cmath>
#include <numbers>

namespace engine {

std::size_t radialProgressPolygon(float width, float height, float percent, RenderPoint out[7]) {
    // The negated comparisons also turn NaN away.
    if (!(percent > 0.0f) || !(width > 0.0f) || !(height > 0.0f)) {
        return 0;
    }
    const double hw = width * 0.5;
    const double hh = height * 0.5;
    const double full = 2.0 * std::numbers::pi;
    const double angle = percent >= 100.0f ? full : percent / 100.0 * full;
    // Angles measured clockwise from straight up.
    const double corner = std::atan2(hw, hh);
    const double cornerAngles[4] = {corner, std::numbers::pi - corner, std::numbers::pi + corner,
                                    full - corner};
    const RenderPoint corners[4] = {{width, height}, {width, 0}, {0, 0}, {0, height}};

    std::size_t n = 0;
    out[n++] = {static_cast<float>(hw), static_cast<float>(hh)};
    out[n++] = {static_cast<float>(hw), height};
    // The strict comparison leaves out a corner lying exactly at the end angle, since the ray's
    // end point below adds it.
    for (int i = 0; i < 4 && cornerAngles[i] < angle; ++i) {
        out[n++] = corners[i];
    }
    if (angle >= full) {
        out[n++] = {static_cast<float>(hw), height};
        return n;
    }
    // Follows the ray from the centre to the nearer side. For a 100x100 box at 25 percent, dx is 1
    // and t is 50, so the polygon ends at (100,50) after the corner (100,100).
    const double dx = std::sin(angle);
    const double dy = std::cos(angle);
    const double tx = std::fabs(dx) > 1e-12 ? hw / std::fabs(dx) : 1e300;
    const double ty = std::fabs(dy) > 1e-12 ? hh / std::fabs(dy) : 1e300;
    const double t = std::min(tx, ty);
    out[n++] = {static_cast<float>(hw + dx * t), static_cast<float>(hh + dy * t)};
    return n;
}

void drawRadialProgress(Renderer& renderer, const TextureDraw& draw, float percent) {
    if (percent >= 100.0f) {
        renderer.drawQuad(draw);
        return;
    }
    RenderPoint points[7];
    const std::size_t count = radialProgressPolygon(draw.width, draw.height, percent, points);
    if (count >= 3) {
        renderer.drawPolygon(draw, points, count);
    }
}

} // namespace engine
