#pragma once

#include <optional>
#include <string>

// Where the round being played stands. A round starts fading in (its question and buttons come,
// taps do not count), goes live in the frame its clock starts, is answered or times out, and is
// left when it settles; between rounds the buttons still show the round left.
enum class RoundState {
    FadingIn,
    Live,
    Answered,
    TimedOut,
    BetweenRounds,
};

// The screen's steps through a match, in the order they come.
enum class RoundStep : unsigned char {
    ShowTopicName,
    HideTopicName,
    OnShowRound,
    ShowSoal,
    ShowAnswers,
    StartServerTimeSync,
    EnableButtonTouch,
    ContinueGame,
    HideAllAnswerExceptCorrectAnswer,
    HideAll,
};

// The rounds of one match: which is played, which the buttons show, and what of it is known.
// The screen calls the transitions as it draws them; no clock is read here.
class RoundTimeline {
public:
    static constexpr const char* LAST_ROUND_TEXT = "RONDE TERAKHIR\n2X BONUS";
    // The first step and how long after the screen comes.
    static constexpr RoundStep FIRST_STEP = RoundStep::ShowTopicName;
    static constexpr float FIRST_DELAY = 0.5f;
    // A settled round moves on after this.
    static constexpr float SETTLE_DELAY = 0.5f;

    // The step after `step` and the pause before it; none where an event leads on (the
    // asynchronous round start's reply, the answer phase, the end of the match).
    struct Next {
        RoundStep step;
        float delay;
    };
    static std::optional<Next> next(RoundStep step, bool live);
    // The name a step is scheduled under.
    static const char* nameOf(RoundStep step);

    explicit RoundTimeline(int rounds) : _rounds(rounds) {}

    // The round-start: the buttons show the round played, nothing of it known yet.
    void startRound();
    // The live frame: the clock runs and taps count.
    void goLive() { _answersOpen = true; }
    void answer() { _answered = true; }
    void learnOpponentAnswer() { _opponentAnswerKnown = true; }
    // The clock ran out; true when the player had not answered, so the round reports no answer.
    // An unanswered round then waits for nobody's answer but the server's word.
    bool timeOut();
    // The round settled: the next one is played (false after the last).
    bool leave();

    RoundState state() const;
    bool takesTap() const { return state() == RoundState::Live; }
    int round() const { return _round; }
    int buttonsRound() const { return _buttonsRound; }
    int rounds() const { return _rounds; }
    bool isLastRound() const { return _round == _rounds - 1; }
    bool answersOpen() const { return _answersOpen; }
    bool answered() const { return _answered; }
    bool opponentAnswerKnown() const { return _opponentAnswerKnown; }
    bool timeUp() const { return _timeUp; }
    // The round label: "RONDE " and its number, the last round's bonus on two lines.
    std::string title() const;

    // Whether the answer report's reply settles the round: it says "continue_game", and the
    // player is the host (side "a") or both answers of the round are known.
    bool settlesOnReport(const std::string& action, bool isSideA) const;
    // A "continue_game" naming a round already left (sent again): not this round's.
    bool isSettlementOfLeftRound(int namedRound) const;

private:
    int _rounds;
    int _round = 0;
    int _buttonsRound = -1;
    bool _answersOpen = false;
    bool _answered = false;
    bool _opponentAnswerKnown = false;
    bool _timeUp = false;
};
