#pragma once

#include "engine/renderer/Renderer.h"

namespace engine {

// Draws `draw.source` as nine quads over the local box: the corners keep their texture size
// (shrunk evenly only when the box is smaller than two corners), the edges stretch along
// one axis and the centre along both.
void drawNineSlice(Renderer& renderer, const TextureDraw& draw, const Insets& insets);

} // namespace engine
