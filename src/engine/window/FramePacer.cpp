#include "engine/window/FramePacer.h"

#include "engine/base/FrameLoop.h"

#include <algorithm>
#include <thread>

namespace engine {

FramePacer::FramePacer(double intervalSeconds) {
    setInterval(intervalSeconds);
}

void FramePacer::setInterval(double intervalSeconds) {
    _interval = std::chrono::duration<double>(intervalSeconds > 0.0 ? intervalSeconds : 1.0 / 60);
}

double FramePacer::waitForNextFrame() {
    return nextFrame(nullptr);
}

double FramePacer::waitForNextFrame(FrameWait& wait) {
    return nextFrame(&wait);
}

double FramePacer::nextFrame(FrameWait* wait) {
    const auto step = std::chrono::duration_cast<Clock::duration>(_interval);
    if (!_started) {
        _started = true;
        if (wait != nullptr) {
            wait->waitFor(0.0);
        }
        _previous = Clock::now();
        _next = _previous + step;
        return _interval.count();
    }
    if (wait == nullptr) {
        std::this_thread::sleep_until(_next);
    } else {
        // A wait may end early (something arrived); the frame still comes on time. A late frame
        // has no time to sleep, but its wait still handles what is ready.
        do {
            const std::chrono::duration<double> left = _next - Clock::now();
            wait->waitFor(std::max(0.0, left.count()));
        } while (Clock::now() < _next);
    }
    const auto now = Clock::now();
    _next = now - _next > step ? now + step : _next + step;
    const double elapsed = std::chrono::duration<double>(now - _previous).count();
    _previous = now;
    return elapsed;
}

} // namespace engine
