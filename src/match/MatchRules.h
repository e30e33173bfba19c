#pragma once

// The match's rules that need no screen: the points of an answer, and when a live answer of the
// opponent counts. PlayState draws and drives them.
namespace match_rules {

// An answer's points are its time left times the round's multiplier: 2, and 4 in the last
// round (the double bonus).
int multiplier(int round, int rounds);
// The most a player can score in `rounds` rounds of `answerTime` seconds.
int maxScore(int rounds, float answerTime);
// The player's score after a right answer with `timeLeft` seconds still on the clock.
int withPlayerAnswer(int score, int multiplier, float timeLeft);
// The opponent's score after a right answer given `seconds` into the round; a time outside the
// round (an older server's record) is held to it, so a score never falls.
int withOpponentAnswer(int score, int multiplier, float seconds, float answerTime);

// The round a live answer belongs to: the one the server names, else the one being played.
int roundOfAnswer(int taggedRound, int playedRound);

// Where a live answer of the opponent stands.
enum class AnswerMoment {
    // Its round is still to come, or is on the buttons but not open yet: it waits.
    Waits,
    // Its round is on the buttons and open: scored now, and matched to a button.
    OnTheButtons,
    // Its round was left: scored now, on no button.
    Left,
};
// `buttonsRound` is the round whose answers the buttons show, `playedRound` the one being
// played, `answersOpen` whether the buttons' round has opened.
AnswerMoment answerMoment(int answerRound, int buttonsRound, int playedRound, bool answersOpen);

} // namespace match_rules
