#pragma once

#include <map>
#include <string>
#include <vector>

// The opponent's live answers, kept by the round they belong to: the first one of each round
// counts, once, whenever it arrives (a resend after a reconnect changes nothing). Each is due when
// match_rules::answerMoment says it no longer waits.
class LiveAnswers {
public:
    explicit LiveAnswers(int rounds) : _rounds(rounds) {}

    // Keeps the answer of `round`; false for a round outside the match or one already known.
    bool record(int round, std::string text, float seconds);

    struct Due {
        int round;
        std::string text;
        float seconds;
        // Its round is on the buttons and open: matched to a button and marked.
        bool onTheButtons;
    };
    // The answers whose time has come, in round order, each handed out once; `all` hands out
    // every one left (the end of the match).
    std::vector<Due> take(int buttonsRound, int playedRound, bool answersOpen, bool all = false);

private:
    struct Answer {
        std::string text;
        float seconds = 0.0f;
        bool scored = false;
    };
    int _rounds;
    std::map<int, Answer> _answers;
};
