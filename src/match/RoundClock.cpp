#include "match/RoundClock.h"

#include <algorithm>
#include <cmath>

void RoundClock::reset() {
    _timeLeft = _answerTime;
    _timerRunning = false;
    _tickPlayed = false;
}

RoundClock::Step RoundClock::advance(float dt) {
    Step step;
    if (!isCounting()) {
        return step;
    }
    _timeLeft -= dt;
    if (!_tickPlayed && _timeLeft < _answerTime * 0.5f) {
        _tickPlayed = true;
        step.tick = true;
    }
    // Zero itself is time up too: a clock stopped at exactly 0 would never end its round.
    if (_timeLeft <= 0.0f) {
        _timeLeft = 0.0f;
        step.timeUp = true;
    }
    return step;
}

int RoundClock::shownSeconds() const {
    return static_cast<int>(std::ceil(std::max(_timeLeft, 0.0f)));
}
