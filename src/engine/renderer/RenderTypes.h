#pragma once

#include <cstdint>

namespace engine {

// An affine map in the engine's point space: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // this ∘ other: apply `other` first.
    Matrix2D operator*(const Matrix2D& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    static Matrix2D translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Matrix2D scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // NaN components when the map has no inverse.
    Matrix2D inverse() const {
        const float det = a * d - b * c;
        return {
            d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    bool operator==(const Matrix2D&) const = default;
};

// A rectangle of texture pixels, origin at the top left of the picture.
struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// Nine-slice insets in texture pixels, measured inward from each edge of the source rectangle.
struct Insets {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Colour multiplied into texture colour, 0..255 per channel (white leaves it unchanged).
struct Tint {
    std::uint8_t r = 255, g = 255, b = 255;

    bool isWhite() const { return r == 255 && g == 255 && b == 255; }
    std::uint32_t key() const { return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b; }
};

struct ColorRGBA {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Maps design points (origin bottom left, y up) onto target pixels (origin top left, y down):
// px = offsetX + x * scale, py = targetHeight - (offsetY + y * scale).
struct Viewport {
    float scale = 1;
    float offsetX = 0;
    float offsetY = 0;

    // Uniform scale by the larger ratio, centred, overflow cropped.
    static Viewport noBorder(int frameWidth, int frameHeight, float designWidth,
                             float designHeight);
};

// How a framebuffer's bytes are laid out.
enum class PixelLayout {
    Rgba8,               // bytes R, G, B, A; straight alpha
    PremultipliedArgb32, // native-endian 32-bit words 0xAARRGGBB, premultiplied
};

struct PixelView {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    PixelLayout layout = PixelLayout::PremultipliedArgb32;
};

} // namespace engine
