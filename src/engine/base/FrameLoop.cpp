/*
 * Paces the director by choosing, at each step, between running a frame and sleeping. Posted
 * closures run first, since they may create the need for a frame, and the sleep is then bounded by
 * the frame slot, the next timer and the caller's limit.
 */
#include "engine/base/FrameLoop.h"

#include "engine/base/Director.h"
#include "engine/base/Time.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine {

bool ConditionFrameWait::waitFor(double seconds) {
    std::unique_lock lock(_mutex);
    auto woken = [this] {
        return _woken;
    };
    // An infinite time cannot be converted to a clock duration, so it takes the untimed wait.
    if (std::isinf(seconds)) {
        _condition.wait(lock, woken);
    } else if (seconds > 0.0) {
        _condition.wait_for(lock, std::chrono::duration<double>(seconds), woken);
    }
    // Consumes the wake-up, so several wake() calls before one wait count as one.
    _woken = false;
    return true;
}

void ConditionFrameWait::wake() {
    {
        std::lock_guard lock(_mutex);
        _woken = true;
    }
    _condition.notify_one();
}

FrameLoop::FrameLoop(Director& director, FrameWait& wait) : _director(director), _wait(wait) {
    // The closure refers to wait, which must outlive this loop; the destructor removes the
    // closure.
    _director.setWakeUp([&wait] { wait.wake(); });
    _nextFrameAt = _director.getClockTime();
}

FrameLoop::~FrameLoop() {
    _director.setWakeUp({});
}

FrameLoop::Step FrameLoop::step(double wakeBy) {
    _director.runQueuedClosures();
    const double now = _director.getClockTime();
    const double interval = _director.getAnimationInterval();
    double timeout = 0.0;
    if (_director.needsFrame()) {
        // With an interval of 0.1 and a frame due at 1.0, running at 1.05 sets the next to 1.1,
        // but running at 1.25 sets it to 1.35.
        if (now + TIME_EPSILON >= _nextFrameAt) {
            // What arrived is handled before the frame, also when frames take all the time.
            if (!_wait.waitFor(0.0)) {
                return Step::Quit;
            }
            // A late frame moves the schedule instead of catching up.
            _nextFrameAt = now - _nextFrameAt > interval ? now + interval : _nextFrameAt + interval;
            _director.mainLoop();
            return Step::Frame;
        }
        timeout = _nextFrameAt - now;
    } else {
        // Takes the later of the two, so a timer due before the next frame slot does not break the
        // frame rate.
        timeout = std::max(_nextFrameAt - now, _director.secondsUntilNextTimer());
    }
    // A wakeBy already past gives 0, which still lets the wait handle what arrived.
    timeout = std::max(0.0, std::min(timeout, wakeBy - now));
    return _wait.waitFor(timeout) ? Step::Slept : Step::Quit;
}

} // namespace engine
