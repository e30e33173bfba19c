#pragma once

#include "engine/renderer/Renderer.h"

#include <vector>

namespace engine {

// A rippling surface: each grid vertex is pushed toward the viewer by
// sin(phase * 2π * waves + (x + y) * 0.01) * amplitude and seen in perspective from
// `eyeDistance` points in front of `vanishingPoint` (local points).
struct WaveParams {
    int columns = 15;
    int rows = 10;
    float waves = 5;
    float amplitude = 40;
    // Progress of the effect, 0..1.
    float phase = 0;
    float eyeDistance = 738.4f;
    RenderPoint vanishingPoint;
};

// Fills `out` with columns × rows cells as two triangles each, covering the local box
// (0,0)-(width,height) mapped to `source`. Reuses `out`'s storage.
void buildWaveMesh(const WaveParams& params, float width, float height, const PixelRect& source,
                   std::vector<MeshVertex>& out);

} // namespace engine
