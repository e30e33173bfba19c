#include "match/LiveAnswers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string summary(const std::vector<LiveAnswers::Due>& due) {
    std::string text;
    for (const LiveAnswers::Due& d : due) {
        text += std::to_string(d.round) + ":" + d.text + (d.onTheButtons ? "*" : "") + " ";
    }
    return text;
}

TEST(LiveAnswers, TheFirstAnswerOfEachRoundOfTheMatchIsKept) {
    LiveAnswers answers(6);
    struct Case {
        int round;
        const char* text;
        bool kept;
    };
    for (const Case& c : {Case{0, "Mars", true}, Case{0, "Venus", false}, Case{5, "Bumi", true},
                          Case{6, "Bulan", false}, Case{-1, "Bulan", false}}) {
        EXPECT_EQ(answers.record(c.round, c.text, 1.0f), c.kept) << c.round << " " << c.text;
    }
    EXPECT_EQ(summary(answers.take(0, 0, true, true)), "0:Mars* 5:Bumi ")
        << "the resend did not replace round 0's answer";
}

// Each answer is handed out once, when its round no longer makes it wait.
TEST(LiveAnswers, EachAnswerIsDueOnceWhenItsRoundComes) {
    LiveAnswers answers(6);
    answers.record(1, "Mars", 2.0f);
    answers.record(3, "Saturnus", 4.5f);

    struct Step {
        int buttons, played;
        bool open, all;
        const char* due;
    };
    const Step steps[] = {
        {0, 0, true, false, ""},             // both still to come
        {1, 1, false, false, ""},            // round 1 on the buttons, not open yet
        {1, 1, true, false, "1:Mars* "},     // open: scored and marked
        {1, 1, true, false, ""},             // never twice
        {2, 3, false, false, ""},            // round 3 played but its buttons not shown yet
        {4, 4, false, false, "3:Saturnus "}, // its round was left: scored on no button
    };
    for (const Step& s : steps) {
        EXPECT_EQ(summary(answers.take(s.buttons, s.played, s.open, s.all)), s.due)
            << "buttons " << s.buttons << ", played " << s.played << (s.open ? ", open" : "");
    }
    const std::vector<LiveAnswers::Due> due = [] {
        LiveAnswers late(6);
        late.record(4, "Bumi", 1.5f);
        return late.take(3, 3, true, /*all=*/true);
    }();
    ASSERT_EQ(due.size(), 1u) << "the end of the match hands out a waiting one";
    EXPECT_FLOAT_EQ(due[0].seconds, 1.5f);
    EXPECT_FALSE(due[0].onTheButtons);
}

} // namespace
