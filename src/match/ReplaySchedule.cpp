/*
 * Looks up the stored answer and time of one round, each list with its own bounds check, since one
 * may be shorter than the other.
 */
#include "match/ReplaySchedule.h"

#include <utility>

ReplaySchedule::ReplaySchedule(std::vector<std::string> answerIds, std::vector<float> times,
                               float answerTime)
    : _answerIds(std::move(answerIds)), _times(std::move(times)), _answerTime(answerTime) {
}

ReplaySchedule::Replay ReplaySchedule::at(int round) const {
    const bool recorded = round >= 0 && round < static_cast<int>(_answerIds.size());
    const bool timed = round >= 0 && round < static_cast<int>(_times.size());
    Replay replay{recorded ? _answerIds[round] : "-", timed ? _times[round] : _answerTime, false};
    // An id of "error" stays in the result as it came.
    replay.noAnswer = replay.answerId == "-" || replay.answerId == "error";
    return replay;
}
