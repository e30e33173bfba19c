#include "match/MatchRules.h"

#include <gtest/gtest.h>

namespace {

using match_rules::AnswerMoment;

TEST(MatchRules, PointsOfAnAnswer) {
    for (auto [round, times] : {std::pair{0, 2}, std::pair{4, 2}, std::pair{5, 4}}) {
        EXPECT_EQ(match_rules::multiplier(round, 6), times) << round;
    }
    EXPECT_EQ(match_rules::maxScore(6, 10.0f), 140);

    struct Player {
        int score, times;
        float timeLeft;
        int after;
    };
    for (const Player& row : {Player{0, 2, 7.5f, 15}, Player{30, 4, 2.25f, 39},
                              Player{10, 2, 0.0f, 10}, Player{0, 2, 3.3f, 6}}) {
        EXPECT_EQ(match_rules::withPlayerAnswer(row.score, row.times, row.timeLeft), row.after)
            << row.score << " + " << row.times << " x " << row.timeLeft;
    }

    // The opponent's time is how long the answer took; one outside the round is held to it.
    struct Opponent {
        int score, times;
        float seconds;
        int after;
    };
    for (const Opponent& row :
         {Opponent{0, 2, 3.0f, 14}, Opponent{0, 2, 2.7f, 14}, Opponent{0, 4, -1.0f, 40},
          Opponent{20, 2, 12.0f, 20}, Opponent{20, 4, 10.0f, 20}}) {
        EXPECT_EQ(match_rules::withOpponentAnswer(row.score, row.times, row.seconds, 10.0f),
                  row.after)
            << row.score << " after " << row.seconds << " s";
    }
}

TEST(MatchRules, WhenALiveAnswerCounts) {
    EXPECT_EQ(match_rules::roundOfAnswer(3, 1), 3) << "the server's round holds";
    EXPECT_EQ(match_rules::roundOfAnswer(0, 4), 0);
    EXPECT_EQ(match_rules::roundOfAnswer(-1, 2), 2) << "untagged: the round being played";

    struct Case {
        int answer, buttons, played;
        bool open;
        AnswerMoment moment;
    };
    const Case cases[] = {
        {2, 2, 2, true, AnswerMoment::OnTheButtons},
        {2, 2, 2, false, AnswerMoment::Waits}, // the clock does not run yet
        {3, 2, 2, true, AnswerMoment::Waits},  // a round still to come
        {1, 2, 2, true, AnswerMoment::Left},   // a round already left
        {2, 2, 3, false, AnswerMoment::Left},  // the buttons still show it; the match moved on
        {2, 2, 3, true, AnswerMoment::Left},
        {3, 2, 3, true, AnswerMoment::Waits}, // played, but not on the buttons yet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match_rules::answerMoment(c.answer, c.buttons, c.played, c.open), c.moment)
            << "answer " << c.answer << ", buttons " << c.buttons << ", played " << c.played
            << (c.open ? ", open" : "");
    }
}

} // namespace
