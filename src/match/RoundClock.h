#pragma once

// The clock of one round: the seconds left, counted down by the time the screen passes in while
// it runs. The warning tick comes once a round, in the first step below half the time; time up
// comes once, in the step that reaches zero, after which the clock stays at zero.
class RoundClock {
public:
    explicit RoundClock(float answerTime) : _answerTime(answerTime) {}

    // What one step of the clock brought.
    struct Step {
        bool tick = false;
        bool timeUp = false;
    };

    // A new round: the whole time left, stopped, the tick still to come.
    void reset();
    void start() { _timerRunning = true; }
    void stop() { _timerRunning = false; }
    // Counts `dt` seconds off while the clock counts.
    Step advance(float dt);

    float timeLeft() const { return _timeLeft; }
    // How long the answer took: the single-precision difference the opponent is sent.
    float secondsUsed() const { return _answerTime - _timeLeft; }
    // The whole seconds shown: 10 at the start, 1 in the last second, 0 at time up.
    int shownSeconds() const;
    bool isRunning() const { return _timerRunning; }
    // Running with time left. A clock that ran out stays running at zero but counts no more.
    bool isCounting() const { return _timerRunning && _timeLeft > 0.0f; }

private:
    float _answerTime;
    float _timeLeft = 0.0f;
    bool _timerRunning = false;
    bool _tickPlayed = false;
};
