/*
 * Drives a round's countdown with chosen frame times, so no real time has to pass. The clock is
 * built with a length, filled by reset(), set going by start() and then fed seconds through
 * advance(), whose result tells whether that step crossed half time or reached zero. Reading the
 * clock after the steps would show a negative remainder or a count that goes on while stopped.
 */
#include "match/RoundClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A started ten-second clock fed the steps of each case.
TEST(RoundClock, CountsDownTicksOnceAndEndsAtZero) {
    struct Case {
        const char* name;
        std::vector<float> steps;
        int tickAt;   // the step that brings the tick, -1 for none
        int timeUpAt; // the step that brings time up, -1 for none
        float left;
        int shown;
    };
    const Case cases[] = {
        {"half the time is no tick yet", {2.5f, 2.5f}, -1, -1, 5.0f, 5},
        {"just below half ticks", {2.5f, 2.5f, 0.25f}, 2, -1, 4.75f, 5},
        {"the last second shows 1", {4.0f, 4.0f, 1.5f}, 1, -1, 0.5f, 1},
        {"overshooting ends at zero", {4.0f, 4.0f, 4.0f}, 1, 2, 0.0f, 0},
        {"exactly zero is time up", {2.5f, 2.5f, 2.5f, 2.5f}, 2, 3, 0.0f, 0},
        {"one long frame ticks and ends together", {12.0f}, 0, 0, 0.0f, 0},
        {"nothing counts after time up", {10.5f, 3.0f, 3.0f}, 0, 0, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundClock clock(10.0f);
        clock.reset();
        EXPECT_EQ(clock.shownSeconds(), 10);
        clock.start();
        int ticks = 0;
        int timeUps = 0;
        for (int i = 0; i < static_cast<int>(c.steps.size()); ++i) {
            const RoundClock::Step step = clock.advance(c.steps[i]);
            if (step.tick) {
                ++ticks;
                EXPECT_EQ(i, c.tickAt);
            }
            if (step.timeUp) {
                ++timeUps;
                EXPECT_EQ(i, c.timeUpAt);
            }
        }
        // The index checks inside the loop pass unseen if no signal ever comes, so the totals
        // demand exactly one signal where a step is named and none for -1.
        EXPECT_EQ(ticks, c.tickAt >= 0 ? 1 : 0);
        EXPECT_EQ(timeUps, c.timeUpAt >= 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(clock.timeLeft(), c.left);
        // Shown seconds round up: 4.75 left shows 5 and 0.5 left shows 1, so 0 appears only once
        // the time is up.
        EXPECT_EQ(clock.shownSeconds(), c.shown);
        EXPECT_EQ(clock.isCounting(), c.timeUpAt < 0);
    }
}

TEST(RoundClock, CountsOnlyWhileRunningAndStartsEachRoundAfresh) {
    RoundClock clock(10.0f);
    EXPECT_FLOAT_EQ(clock.timeLeft(), 0.0f) << "no round yet";
    clock.reset();
    EXPECT_FALSE(clock.advance(6.0f).tick) << "not started";
    EXPECT_FLOAT_EQ(clock.timeLeft(), 10.0f);

    clock.start();
    clock.advance(2.75f);
    EXPECT_FLOAT_EQ(clock.secondsUsed(), 2.75f);
    clock.stop();
    clock.advance(5.0f);
    EXPECT_FLOAT_EQ(clock.timeLeft(), 7.25f) << "a stopped clock holds";

    clock.start();
    // start() after stop() goes on from 7.25 without refilling. 7.25 - 3 = 4.25 is the first value
    // below 5, hence the tick, and 5 more seconds overshoot zero.
    EXPECT_TRUE(clock.advance(3.0f).tick);
    EXPECT_TRUE(clock.advance(5.0f).timeUp);
    EXPECT_TRUE(clock.isRunning()) << "it stays running at zero";

    // The next round: the whole time again, stopped, and its own tick.
    clock.reset();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_FLOAT_EQ(clock.timeLeft(), 10.0f);
    clock.start();
    EXPECT_TRUE(clock.advance(6.0f).tick);
}

} // namespace
