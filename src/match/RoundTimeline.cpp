/*
 * Keeps the order of a match's steps in one table, and works out the state of a round from flags
 * and two round numbers instead of storing it. leave moves _round on and startRound brings
 * _buttonsRound level with it; between these two calls the state is BetweenRounds. What was known
 * of the round left stays readable until startRound clears it.
 */
#include "match/RoundTimeline.h"

#include <cstddef>
#include <iterator>

namespace {

// Each step in the order of RoundStep: its name, and the step after it with the pause before.
struct StepRow {
    const char* name;
    std::optional<RoundTimeline::Next> next;
};

const StepRow kSteps[] = {
    {"showTopicName", RoundTimeline::Next{RoundStep::HideTopicName, 0.5f}},
    {"hideTopicName", RoundTimeline::Next{RoundStep::OnShowRound, 0.5f}},
    // The round title fades in over 0.5 s and stays 0.5 s.
    {"onShowRound", RoundTimeline::Next{RoundStep::ShowSoal, 1.0f}},
    {"showSoal", RoundTimeline::Next{RoundStep::ShowAnswers, 1.0f}},
    {"showAnswers", RoundTimeline::Next{RoundStep::StartServerTimeSync, 0.4f}},
    // Live, the opponent was told "startSyncTime"; else the server's reply opens the round.
    {"startServerTimeSync", RoundTimeline::Next{RoundStep::EnableButtonTouch, 0.1f}},
    {"enableButtonTouch", std::nullopt},
    {"continueGame", RoundTimeline::Next{RoundStep::HideAllAnswerExceptCorrectAnswer, 0.5f}},
    {"hideAllAnswerExceptCorrectAnswer", RoundTimeline::Next{RoundStep::HideAll, 1.0f}},
    {"hideAll", RoundTimeline::Next{RoundStep::OnShowRound, 0.5f}},
};
static_assert(std::size(kSteps) == static_cast<std::size_t>(RoundStep::HideAll) + 1,
              "a row for every step");

// The step's value is the row index. The assertion above checks the number of rows but not their
// order, so a new step must take the same place in both lists.
const StepRow& rowOf(RoundStep step) {
    return kSteps[static_cast<std::size_t>(step)];
}

} // namespace

std::optional<RoundTimeline::Next> RoundTimeline::next(RoundStep step, bool live) {
    if (step == RoundStep::StartServerTimeSync && !live) {
        return std::nullopt;
    }
    return rowOf(step).next;
}

const char* RoundTimeline::nameOf(RoundStep step) {
    return rowOf(step).name;
}

void RoundTimeline::startRound() {
    _buttonsRound = _round;
    _answersOpen = false;
    _answered = false;
    _opponentAnswerKnown = false;
    _timeUp = false;
}

bool RoundTimeline::timeOut() {
    _timeUp = true;
    if (_answered) {
        return false;
    }
    // Setting both flags closes the round to a late answer, and makes a second call return false.
    _answered = true;
    _opponentAnswerKnown = true;
    return true;
}

bool RoundTimeline::leave() {
    _answersOpen = false;
    // With 5 rounds, leaving round 3 returns true and leaving round 4, the last, returns false.
    _round += 1;
    return _round < _rounds;
}

RoundState RoundTimeline::state() const {
    if (_buttonsRound != _round) {
        return RoundState::BetweenRounds;
    }
    // Comes before the test of _answered, which timeOut sets too.
    if (_timeUp) {
        return RoundState::TimedOut;
    }
    if (_answered) {
        return RoundState::Answered;
    }
    return _answersOpen ? RoundState::Live : RoundState::FadingIn;
}

std::string RoundTimeline::title() const {
    return isLastRound() ? LAST_ROUND_TEXT : "RONDE " + std::to_string(_round + 1);
}

bool RoundTimeline::settlesOnReport(const std::string& action, bool isSideA) const {
    return action == "continue_game" && (isSideA || (_answered && _opponentAnswerKnown));
}

bool RoundTimeline::isSettlementOfLeftRound(int namedRound) const {
    // A negative number matches no round. While round 3 is played, 0 to 2 are rounds left and 3 is
    // not.
    return namedRound >= 0 && namedRound < _round;
}
