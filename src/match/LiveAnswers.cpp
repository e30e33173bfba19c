/*
 * Files the opponent's answers by round until they may be scored: record keeps the first of a
 * round, and take hands out those that are due and marks them.
 */
#include "match/LiveAnswers.h"

#include "match/MatchRules.h"

#include <utility>

bool LiveAnswers::record(int round, std::string text, float seconds) {
    if (round < 0 || round >= _rounds || _answers.count(round) > 0) {
        return false;
    }
    _answers[round] = {std::move(text), seconds, false};
    return true;
}

std::vector<LiveAnswers::Due> LiveAnswers::take(int buttonsRound, int playedRound, bool answersOpen,
                                                bool all) {
    std::vector<Due> due;
    for (auto& [round, answer] : _answers) {
        if (answer.scored) {
            continue;
        }
        const match_rules::AnswerMoment moment =
            match_rules::answerMoment(round, buttonsRound, playedRound, answersOpen);
        if (moment == match_rules::AnswerMoment::Waits && !all) {
            continue;
        }
        // The entry stays in the map after it is handed out, so record still refuses a resend of
        // that round.
        answer.scored = true;
        due.push_back({round, answer.text, answer.seconds,
                       moment == match_rules::AnswerMoment::OnTheButtons});
    }
    return due;
}
