#include "engine/renderer/NineSlice.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Splits `length` into start/middle/end spans keeping the end spans' sizes when they fit.
void spans(float length, float start, float end, float out[4]) {
    start = std::max(0.0f, start);
    end = std::max(0.0f, end);
    if (start + end > length && start + end > 0.0f) {
        const float k = length / (start + end);
        start *= k;
        end *= k;
    }
    out[0] = 0;
    out[1] = start;
    out[2] = length - end;
    out[3] = length;
}

// Moves the two inner edges of a span onto whole device pixels, where `scale` and `offset` map a
// local coordinate to device pixels. Two pieces that meet inside a pixel both cover it only in
// part, so their blend leaves a faint line across the box.
void snapInnerEdges(float out[4], float scale, float offset) {
    for (int i = 1; i <= 2; ++i) {
        const float snapped = (std::round(out[i] * scale + offset) - offset) / scale;
        out[i] = std::clamp(snapped, out[i - 1], out[3]);
    }
}

} // namespace

void drawNineSlice(Renderer& renderer, const TextureDraw& draw, const Insets& insets) {
    if (!renderer.isVisible(draw.transform, draw.width, draw.height)) {
        return;
    }
    const PixelRect& s = draw.source;
    const float left = std::clamp(insets.left, 0.0f, s.width);
    const float right = std::clamp(insets.right, 0.0f, s.width - left);
    const float top = std::clamp(insets.top, 0.0f, s.height);
    const float bottom = std::clamp(insets.bottom, 0.0f, s.height - top);

    // Source columns left to right, rows top to bottom (texture pixels).
    const float su[4] = {s.x, s.x + left, s.x + s.width - right, s.x + s.width};
    const float sv[4] = {s.y, s.y + top, s.y + s.height - bottom, s.y + s.height};
    // Local columns left to right, rows bottom to top (points, y up).
    float dx[4];
    float dy[4];
    spans(draw.width, left, right, dx);
    spans(draw.height, bottom, top, dy);
    const Matrix2D& m = draw.transform;
    if (m.b == 0.0f && m.c == 0.0f && m.a != 0.0f && m.d != 0.0f) {
        const Viewport& view = renderer.viewport();
        snapInnerEdges(dx, view.scale * m.a, view.scale * m.tx + view.offsetX);
        snapInnerEdges(dy, view.scale * m.d, view.scale * m.ty + view.offsetY);
    }

    TextureDraw piece = draw;
    for (int row = 0; row < 3; ++row) {
        // Row 0 is the top of the texture, which sits at the top of the box.
        const int localRow = 2 - row;
        for (int col = 0; col < 3; ++col) {
            piece.source = {su[col], sv[row], su[col + 1] - su[col], sv[row + 1] - sv[row]};
            piece.width = dx[col + 1] - dx[col];
            piece.height = dy[localRow + 1] - dy[localRow];
            if (piece.source.width <= 0 || piece.source.height <= 0 || piece.width <= 0 ||
                piece.height <= 0) {
                continue;
            }
            piece.transform = draw.transform * Matrix2D::translation(dx[col], dy[localRow]);
            renderer.drawQuad(piece);
        }
    }
}

} // namespace engine
