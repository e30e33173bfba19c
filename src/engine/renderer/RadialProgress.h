#pragma once

#include "engine/renderer/Renderer.h"

#include <cstddef>

namespace engine {

// The polygon (in the local box) revealed by a radial progress of `percent` (0..100),
// clockwise from 12 o'clock around the box centre. Writes up to 7 points; returns how many
// (0 when nothing shows).
std::size_t radialProgressPolygon(float width, float height, float percent, RenderPoint out[7]);

// Draws the part of the quad revealed by a radial progress of `percent`.
void drawRadialProgress(Renderer& renderer, const TextureDraw& draw, float percent);

} // namespace engine
