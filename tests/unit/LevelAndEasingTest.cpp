/*
 * Fixes the level curve and the easing functions to worked values. totalXp and level are checked
 * as inverses of each other, first at known thresholds and then over a long run of totals. The
 * easing functions take the elapsed time, the start value, the change and the duration, in that
 * order.
 */
#include "core/Easing.h"
#include "core/LevelCurve.h"

#include <gtest/gtest.h>

namespace {

TEST(LevelCurve, KnownTotalsAndLevels) {
    // The steps between levels are 180, 243 and 306, each 63 more than the last. A negative level
    // counts as 0.
    const std::pair<int, unsigned> totals[] = {{-3, 0}, {0, 0}, {1, 180}, {2, 423}, {3, 729}};
    for (const auto& [level, xp] : totals) {
        EXPECT_EQ(level_curve::totalXp(level), xp) << level;
    }
    // The values sit on both sides of each threshold: 179 is still level 0 and 180 is level 1.
    const std::pair<unsigned, int> levels[] = {{0, 0},   {1, 0},   {179, 0}, {180, 1},
                                               {422, 1}, {423, 2}, {728, 2}, {729, 3}};
    for (const auto& [xp, level] : levels) {
        EXPECT_EQ(level_curve::level(xp), level) << xp;
    }
}

TEST(LevelCurve, LevelIsTheHighestWhoseTotalIsReached) {
    for (unsigned xp = 1; xp <= 300000; ++xp) {
        const int level = level_curve::level(xp);
        ASSERT_LE(level_curve::totalXp(level), xp) << xp;
        ASSERT_GT(level_curve::totalXp(level + 1), xp) << xp;
    }
}

TEST(LevelCurve, HugeLevelsDoNotOverflow) {
    // The total stops at the largest 32-bit unsigned value and does not wrap round to a small one.
    EXPECT_EQ(level_curve::totalXp(1 << 30), 4294967295u);
}

TEST(Easing, EndPointsAndMidpoints) {
    using F = float (*)(float, float, float, float);
    for (F f : {F(easing::easeOutQuad), F(easing::easeOutQuart), F(easing::easeOutBounce)}) {
        // At the full duration the result is start plus change, 10 + 40.
        EXPECT_FLOAT_EQ(f(2.0f, 10.0f, 40.0f, 2.0f), 50.0f);
    }
    EXPECT_FLOAT_EQ(easing::easeOutQuad(0.0f, 10.0f, 40.0f, 2.0f), 10.0f);
    EXPECT_FLOAT_EQ(easing::easeOutQuart(0.0f, 10.0f, 40.0f, 2.0f), 10.0f);
    // Half-way through, quad gives 1 - 0.5^2 = 0.75 of the change and quart 1 - 0.5^4 = 0.9375.
    EXPECT_FLOAT_EQ(easing::easeOutQuad(1.0f, 0.0f, 100.0f, 2.0f), 75.0f);
    EXPECT_FLOAT_EQ(easing::easeOutQuart(1.0f, 0.0f, 100.0f, 2.0f), 93.75f);
    // The bar's half-way height: 800 x 0.5 x (1 - 0.5^4).
    EXPECT_FLOAT_EQ(easing::easeOutQuart(1.0f, 0.0f, 50.0f, 2.0f) / 100.0f * 800.0f, 375.0f);
}

TEST(Easing, BounceBranches) {
    // The four non-zero times each fall in a different arc of the bounce. In the last three, the
    // number subtracted is the arc's centre and the number added its lowest value: at 0.5 the
    // result is about 0.0156 + 0.75 = 0.7656.
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f},
        {0.2f, 7.5625f * 0.04f},
        {0.5f, 7.5625f * (0.5f - 0.54545456f) * (0.5f - 0.54545456f) + 0.75f},
        {0.85f, 7.5625f * (0.85f - 0.8181818f) * (0.85f - 0.8181818f) + 0.9375f},
        {0.95f, 7.5625f * (0.95f - 0.95454544f) * (0.95f - 0.95454544f) + 0.984375f},
    };
    for (const auto& [u, value] : cases) {
        EXPECT_FLOAT_EQ(easing::easeOutBounce(u, 0.0f, 1.0f, 1.0f), value) << u;
    }
}

} // namespace
