#pragma once

#include <condition_variable>
#include <limits>
#include <mutex>

namespace engine {

class Director;

// What a frame loop sleeps in between frames: a window's event queue, or a plain condition.
class FrameWait {
public:
    virtual ~FrameWait() = default;
    // Sleeps until something arrives, wake() is called or `seconds` pass (no limit when
    // infinite), and handles what arrived. False once the program was asked to close.
    virtual bool waitFor(double seconds) = 0;
    // Any thread: the current waitFor, or else the next one, returns soon.
    virtual void wake() = 0;
};

// A FrameWait that only wake() and the time end: for a loop without a window.
class ConditionFrameWait final : public FrameWait {
public:
    bool waitFor(double seconds) override;
    void wake() override;

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _woken = false;
};

// Runs the director's frames on its clock, at most one every animation interval and only when
// the director has something to do or to show (Director::needsFrame). In between it sleeps in
// the FrameWait until the next frame is due, the next timer fires, input comes or a worker
// thread posts to the main thread (the director's wake-up, installed while the loop lives);
// what was posted runs as soon as the loop wakes, not only at the next frame.
class FrameLoop {
public:
    enum class Step { Frame, Slept, Quit };

    FrameLoop(Director& director, FrameWait& wait);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // Runs a frame when one is due (Frame); otherwise sleeps until the next could be, but not
    // past `wakeBy` on the director's clock (Slept); or reports that the FrameWait was asked to
    // close (Quit).
    Step step(double wakeBy = std::numeric_limits<double>::infinity());

private:
    Director& _director;
    FrameWait& _wait;
    double _nextFrameAt = 0.0;
};

} // namespace engine
