/*
 * Checks the playback of a recorded run of answers. Looking up a round gives an answer id, a time
 * and whether that id counts as no answer, and this needs no arming. Separately, arm() ties one
 * pending replay to one round, and it stays pending until take().
 */
#include "match/ReplaySchedule.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplaySchedule, TheHostsAnswerOfEachRoundAndItsTime) {
    // Four ids stand against three times: round 3 keeps its own id "q2-1" and takes only its time
    // from the third argument, 10.
    const ReplaySchedule schedule({"q5-0", "-", "error", "q2-1"}, {2.5f, 0.0f, 4.0f}, 10.0f);
    struct Case {
        int round;
        const char* id;
        float seconds;
        bool noAnswer;
    };
    const Case cases[] = {
        {0, "q5-0", 2.5f, false},  {1, "-", 0.0f, true}, {2, "error", 4.0f, true},
        {3, "q2-1", 10.0f, false}, // a time missing from the record: the end of the round
        {4, "-", 10.0f, true},     // past the record: no answer at the end of the round
        {-1, "-", 10.0f, true},
    };
    for (const Case& c : cases) {
        const ReplaySchedule::Replay replay = schedule.at(c.round);
        EXPECT_EQ(replay.answerId, c.id) << "round " << c.round;
        EXPECT_FLOAT_EQ(replay.seconds, c.seconds) << "round " << c.round;
        EXPECT_EQ(replay.noAnswer, c.noAnswer) << "round " << c.round;
    }
}

TEST(ReplaySchedule, AReplayBelongsToTheRoundThatArmedIt) {
    ReplaySchedule schedule({"a", "b"}, {1.0f, 2.0f}, 10.0f);
    EXPECT_FALSE(schedule.isPending(0)) << "nothing armed yet";
    schedule.arm(0);
    EXPECT_TRUE(schedule.isPending(0));
    EXPECT_FALSE(schedule.isPending(1)) << "a later round never sees round 0's replay";
    schedule.take();
    EXPECT_FALSE(schedule.isPending(0)) << "shown once";
    schedule.arm(1);
    EXPECT_TRUE(schedule.isPending(1));
}

} // namespace
