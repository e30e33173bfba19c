/*
 * Works out scores and the standing of a live answer from the arguments alone, without any stored
 * state.
 */
#include "match/MatchRules.h"

#include <algorithm>

namespace match_rules {

int multiplier(int round, int rounds) {
    return round == rounds - 1 ? 4 : 2;
}

int maxScore(int rounds, float answerTime) {
    // With 7 rounds of 10 seconds, 6 * 2 * 10 = 120 plus 4 * 10 = 40 gives 160.
    return static_cast<int>(static_cast<int>((rounds - 1) * 2 * answerTime) + 4 * answerTime);
}

int withPlayerAnswer(int score, int multiplier, float timeLeft) {
    // The cast drops the fraction: 10 points, multiplier 2 and 3.7 seconds left make 17.4, kept as
    // 17.
    return static_cast<int>(static_cast<float>(score) + static_cast<float>(multiplier) * timeLeft);
}

int withOpponentAnswer(int score, int multiplier, float seconds, float answerTime) {
    seconds = std::min(std::max(seconds, 0.0f), answerTime);
    return static_cast<int>(static_cast<float>(score) +
                            (answerTime - seconds) * static_cast<float>(multiplier));
}

int roundOfAnswer(int taggedRound, int playedRound) {
    return taggedRound >= 0 ? taggedRound : playedRound;
}

AnswerMoment answerMoment(int answerRound, int buttonsRound, int playedRound, bool answersOpen) {
    // While the buttons show round 2 and round 3 is already played, an answer of round 2 is Left
    // and one of round 3 Waits.
    if (answerRound < buttonsRound || (answerRound == buttonsRound && answerRound < playedRound)) {
        return AnswerMoment::Left;
    }
    const bool open = buttonsRound == playedRound && answersOpen;
    return answerRound == buttonsRound && open ? AnswerMoment::OnTheButtons : AnswerMoment::Waits;
}

} // namespace match_rules
