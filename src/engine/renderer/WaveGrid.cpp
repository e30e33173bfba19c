/*
 * Builds a rippling grid as a flat list of triangles. Each grid point is lifted by a sine wave,
 * projected in perspective about the vanishing point and paired with its texture pixel.
 */
#include "engine/renderer/WaveGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

void buildWaveMesh(const WaveParams& params, float width, float height, const PixelRect& source,
                   std::vector<MeshVertex>& out) {
    out.clear();
    const int columns = std::max(1, params.columns);
    const int rows = std::max(1, params.rows);
    auto vertex = [&](int i, int j) {
        const float x = width * static_cast<float>(i) / static_cast<float>(columns);
        const float y = height * static_cast<float>(j) / static_cast<float>(rows);
        const double z =
            std::sin(params.phase * 2.0 * std::numbers::pi * params.waves + (x + y) * 0.01) *
            params.amplitude;
        const double depth = params.eyeDistance - z;
        // Points nearer the eye spread away from the vanishing point: a z of 40 at distance 738.4
        // gives k of about 1.057. A depth of 1 or less is treated as 1, which avoids dividing by
        // zero or flipping the mesh.
        const double k = depth > 1.0 ? params.eyeDistance / depth : params.eyeDistance;
        MeshVertex v;
        v.x = static_cast<float>(params.vanishingPoint.x + (x - params.vanishingPoint.x) * k);
        v.y = static_cast<float>(params.vanishingPoint.y + (y - params.vanishingPoint.y) * k);
        v.u = source.x + source.width * static_cast<float>(i) / static_cast<float>(columns);
        // Local y runs up while texture rows run down, so v is flipped.
        v.v = source.y + source.height * (1.0f - static_cast<float>(j) / static_cast<float>(rows));
        return v;
    };
    out.reserve(static_cast<std::size_t>(columns) * rows * 6);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const MeshVertex bl = vertex(i, j);
            const MeshVertex br = vertex(i + 1, j);
            const MeshVertex tl = vertex(i, j + 1);
            const MeshVertex tr = vertex(i + 1, j + 1);
            out.insert(out.end(), {bl, br, tr, bl, tr, tl});
        }
    }
}

} // namespace engine
