#pragma once

#include <chrono>

namespace engine {

class FrameWait;

// Waits out the rest of a frame interval on the wall clock.
class FramePacer {
public:
    explicit FramePacer(double intervalSeconds);

    void setInterval(double intervalSeconds);
    double interval() const { return _interval.count(); }

    // Sleeps until the next frame is due and returns the seconds since the previous call
    // (the interval on the first). A late frame moves the schedule instead of catching up.
    double waitForNextFrame();
    // The same, sleeping in `wait` (which handles what arrives meanwhile) instead of idly; a
    // late frame, and the first, still let it handle what is ready.
    double waitForNextFrame(FrameWait& wait);

private:
    using Clock = std::chrono::steady_clock;

    double nextFrame(FrameWait* wait);

    std::chrono::duration<double> _interval;
    Clock::time_point _next;
    Clock::time_point _previous;
    bool _started = false;
};

} // namespace engine
