/*
 * Checks transform composition, inversion and colour conversion on small values.
 */
#include "engine/base/Color.h"
#include "engine/math/AffineTransform.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(MathTest, TransformsComposeInnerFirstAndInvert) {
    const AffineTransform scale{2.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f};
    const AffineTransform move = AffineTransform::translation(10.0f, -5.0f);
    // The right-hand factor applies first: (1, 1) scales to (2, 3), then moves to (12, -2).
    // Swapped, it moves to (11, -4), then scales to (22, -12).
    EXPECT_EQ((move * scale).apply(Vec2(1.0f, 1.0f)), Vec2(12.0f, -2.0f));
    EXPECT_EQ((scale * move).apply(Vec2(1.0f, 1.0f)), Vec2(22.0f, -12.0f));
    const AffineTransform both = move * scale;
    const Vec2 back = both.inverse().apply(both.apply(Vec2(7.0f, -4.0f)));
    EXPECT_FLOAT_EQ(back.x, 7.0f);
    EXPECT_FLOAT_EQ(back.y, -4.0f);
    EXPECT_EQ(both.apply(Rect(0.0f, 0.0f, 1.0f, 2.0f)), Rect(10.0f, -5.0f, 2.0f, 6.0f));
}

TEST(MathTest, ColoursConvertBetweenBytesAndFractions) {
    const Color4B opaqueGrey(Color3B{128, 64, 0}, 255);
    EXPECT_EQ(Color4F(opaqueGrey).toColor4B(), opaqueGrey);
    // Out-of-range parts clamp; 0.5 * 255 = 127.5 rounds to 128.
    EXPECT_EQ(Color4F(1.5f, -0.2f, 0.5f, 1.0f).toColor4B(), Color4B(255, 0, 128, 255));
}

} // namespace
