/*
 * Covers two sides of a quiz round: the static chain of timed steps, in which each step names its
 * successor and the delay before it, and the timeline object that tracks the round number, its
 * state and which answers are known. The chain is walked without waiting, by adding up delays. The
 * object is driven by calls in the order of play: startRound(), goLive(), answer() or timeOut(),
 * then leave(), which moves on to the next round and makes startRound() due again.
 */
#include "match/RoundTimeline.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The steps from `from` with the time each comes, until an event must lead on or the next
// round's title comes.
std::vector<std::pair<RoundStep, float>> walk(RoundStep from, bool live) {
    std::vector<std::pair<RoundStep, float>> steps{{from, 0.0f}};
    float at = 0.0f;
    // next() comes back empty where the chain has to wait for an event, and that ends the walk;
    // otherwise the delays are summed, so each entry holds the time since `from`.
    while (const auto next = RoundTimeline::next(steps.back().first, live)) {
        at += next->delay;
        steps.emplace_back(next->step, at);
        // After a settled round the chain leads into the next round's title, where the walk has to
        // stop or it would run through that round too. In a walk from ShowTopicname the same step
        // belongs to the opening and must be passed.
        if (next->step == RoundStep::OnShowRound && from != RoundStep::ShowTopicName) {
            break;
        }
    }
    return steps;
}

TEST(RoundTimeline, TheStepsComeInOrderAtTheirTimes) {
    using S = RoundStep;
    struct Case {
        const char* name;
        RoundStep from;
        bool live;
        std::vector<std::pair<RoundStep, float>> steps;
    };
    const Case cases[] = {
        {"a live first round",
         S::ShowTopicName,
         true,
         {{S::ShowTopicName, 0.0f},
          {S::HideTopicName, 0.5f},
          {S::OnShowRound, 1.0f},
          {S::ShowSoal, 2.0f},
          {S::ShowAnswers, 3.0f},
          {S::StartServerTimeSync, 3.4f},
          {S::EnableButtonTouch, 3.5f}}},
        {"an asynchronous round waits for the start's reply",
         S::OnShowRound,
         false,
         {{S::OnShowRound, 0.0f},
          {S::ShowSoal, 1.0f},
          {S::ShowAnswers, 2.0f},
          {S::StartServerTimeSync, 2.4f}}},
        {"a settled round clears and the next title comes",
         S::ContinueGame,
         true,
         {{S::ContinueGame, 0.0f},
          {S::HideAllAnswerExceptCorrectAnswer, 0.5f},
          {S::HideAll, 1.5f},
          {S::OnShowRound, 2.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto steps = walk(c.from, c.live);
        // An ASSERT, not an EXPECT: the loop below indexes c.steps by the length of the walk, so a
        // longer walk would read past its end.
        ASSERT_EQ(steps.size(), c.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].first, c.steps[i].first) << "step " << i;
            // The times are sums of float delays, 0.5 + 0.5 + 1 + 1 + 0.4 + 0.1 = 3.5 for the live
            // round, so rounding needs a small tolerance.
            EXPECT_NEAR(steps[i].second, c.steps[i].second, 1e-5f) << "step " << i;
        }
    }
    EXPECT_EQ(RoundTimeline::FIRST_STEP, S::ShowTopicName);

    // A step scheduled under another's name would cancel it.
    std::set<std::string> names;
    for (RoundStep step : {S::ShowTopicName, S::HideTopicName, S::OnShowRound, S::ShowSoal,
                           S::ShowAnswers, S::StartServerTimeSync, S::EnableButtonTouch,
                           S::ContinueGame, S::HideAllAnswerExceptCorrectAnswer, S::HideAll}) {
        // insert() reports false in `second` for a name already in the set, so the ten steps must
        // bring ten different names.
        EXPECT_TRUE(names.insert(RoundTimeline::nameOf(step)).second) << names.size();
    }
    EXPECT_STREQ(RoundTimeline::nameOf(S::ContinueGame), "continueGame");
}

// Plays each list of events on a new timeline. Time up after an answer still replaces the Answered
// state, and the round number grows only with Leave, whether or not the round was answered.
TEST(RoundTimeline, TheRoundsStateFollowsWhatHappened) {
    enum Event { Start, Live, Answer, TimeOut, Leave };
    struct Case {
        std::vector<Event> events;
        RoundState state;
        int round;
    };
    const Case cases[] = {
        {{}, RoundState::BetweenRounds, 0},
        {{Start}, RoundState::FadingIn, 0},
        {{Start, Live}, RoundState::Live, 0},
        {{Start, Live, Answer}, RoundState::Answered, 0},
        {{Start, Live, TimeOut}, RoundState::TimedOut, 0},
        {{Start, Live, Answer, TimeOut}, RoundState::TimedOut, 0},
        {{Start, Live, Answer, Leave}, RoundState::BetweenRounds, 1},
        {{Start, Live, Answer, Leave, Start}, RoundState::FadingIn, 1},
        {{Start, Live, Leave, Start, Live}, RoundState::Live, 1},
    };
    for (const Case& c : cases) {
        RoundTimeline timeline(6);
        std::string trace;
        for (Event event : c.events) {
            // The enumerators are written as numbers, so a failing trace of "0 1 2 " reads Start,
            // Live, Answer.
            trace += std::to_string(event) + " ";
            switch (event) {
            case Start:
                timeline.startRound();
                break;
            case Live:
                timeline.goLive();
                break;
            case Answer:
                timeline.answer();
                break;
            case TimeOut:
                timeline.timeOut();
                break;
            case Leave:
                timeline.leave();
                break;
            }
        }
        SCOPED_TRACE("events " + trace);
        EXPECT_EQ(timeline.state(), c.state);
        EXPECT_EQ(timeline.round(), c.round);
        EXPECT_EQ(timeline.takesTap(), c.state == RoundState::Live) << "taps count only live";
    }
}

// The result of timeOut() tells whether a missing answer has to be reported. A round that runs out
// unanswered counts as answered from then on, with the opponent's answer taken as known; a round
// answered in time leaves the opponent's answer unknown even after time up.
TEST(RoundTimeline, TimeUpReportsNoAnswerOnlyForAnUnansweredRound) {
    RoundTimeline timeline(6);
    timeline.startRound();
    timeline.goLive();
    EXPECT_TRUE(timeline.timeOut()) << "unanswered: \"-\" is reported";
    EXPECT_TRUE(timeline.answered());
    EXPECT_TRUE(timeline.opponentAnswerKnown()) << "nobody's answer is awaited any more";

    timeline.leave();
    timeline.startRound();
    EXPECT_FALSE(timeline.opponentAnswerKnown()) << "a new round knows nothing";
    timeline.goLive();
    timeline.answer();
    EXPECT_FALSE(timeline.timeOut()) << "answered: nothing more to report";
    EXPECT_FALSE(timeline.opponentAnswerKnown());
}

// Side a settles on "continue_game" alone, even with no answer known. The other side also needs
// both its own answer and the opponent's, and with either one missing the report does not settle
// the round. Another action, or an empty one, settles nothing even when both answers are in.
TEST(RoundTimeline, WhatSettlesARound) {
    struct Report {
        const char* action;
        bool sideA, answered, opponentKnown, settles;
    };
    for (const Report& r :
         {Report{"continue_game", true, false, false, true},
          Report{"continue_game", false, true, true, true},
          Report{"continue_game", false, true, false, false},
          Report{"continue_game", false, false, true, false},
          Report{"wait", true, true, true, false}, Report{"", false, true, true, false}}) {
        RoundTimeline timeline(6);
        timeline.startRound();
        if (r.answered) {
            timeline.answer();
        }
        if (r.opponentKnown) {
            timeline.learnOpponentAnswer();
        }
        EXPECT_EQ(timeline.settlesOnReport(r.action, r.sideA), r.settles)
            << r.action << (r.sideA ? " side a" : " side b") << (r.answered ? " answered" : "")
            << (r.opponentKnown ? " opponent known" : "");
    }

    // A "continue_game" naming a round already left is not this round's.
    RoundTimeline timeline(6);
    // Two leaves make round 2 the current one. Rounds 0 and 1 then lie behind it, while 2 itself,
    // the coming 3 and the invalid -1 do not count as left.
    timeline.leave();
    timeline.leave();
    for (auto [named, left] : {std::pair{0, true}, std::pair{1, true}, std::pair{2, false},
                               std::pair{3, false}, std::pair{-1, false}}) {
        EXPECT_EQ(timeline.isSettlementOfLeftRound(named), left) << "round " << named;
    }
}

TEST(RoundTimeline, SixRoundsWithTheLastOneAnnouncedApart) {
    RoundTimeline timeline(6);
    std::vector<std::string> titles;
    bool more = true;
    while (more) {
        timeline.startRound();
        titles.push_back(timeline.title());
        // leave() returns false on leaving the last round, which is what ends this loop. Rounds
        // count from 0 and titles from 1, so round 0 is "RONDE 1", round 5 gets the special title,
        // and the number ends at 6, one past the last round.
        more = timeline.leave();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"RONDE 1", "RONDE 2", "RONDE 3", "RONDE 4",
                                                "RONDE 5", "RONDE TERAKHIR\n2X BONUS"}));
    EXPECT_EQ(timeline.round(), 6);
}

} // namespace
