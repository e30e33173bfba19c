#include "engine/window/FramePacer.h"

#include <thread>

namespace engine {

FramePacer::FramePacer(double intervalSeconds) {
    setInterval(intervalSeconds);
}

void FramePacer::setInterval(double intervalSeconds) {
    _interval = std::chrono::duration<double>(intervalSeconds > 0.0 ? intervalSeconds : 1.0 / 60);
}

double FramePacer::waitForNextFrame() {
    const auto step = std::chrono::duration_cast<Clock::duration>(_interval);
    if (!_started) {
        _started = true;
        _previous = Clock::now();
        _next = _previous + step;
        return _interval.count();
    }
    if (Clock::now() < _next) {
        std::this_thread::sleep_until(_next);
    }
    const auto now = Clock::now();
    _next = now - _next > step ? now + step : _next + step;
    const double elapsed = std::chrono::duration<double>(now - _previous).count();
    _previous = now;
    return elapsed;
}

} // namespace engine
