#pragma once

#include "engine/base/FrameLoop.h"
#include "support/engine/ManualClock.h"

#include <functional>
#include <vector>

namespace support {

// A FrameWait on a ManualClock: each wait records its time-out and moves the clock on by it,
// or only to `arrival` when something is set to arrive earlier, which then runs.
class ManualFrameWait : public engine::FrameWait {
public:
    explicit ManualFrameWait(ManualClock& clock) : _clock(clock) {}

    bool waitFor(double seconds) override {
        waits.push_back(seconds);
        if (arrival && arrivalIn <= seconds) {
            _clock.advance(arrivalIn);
            auto run = std::move(arrival);
            arrival = nullptr;
            run();
        } else if (seconds > 0.0 && seconds < 1e9) {
            _clock.advance(seconds);
        }
        return !quit;
    }
    void wake() override { ++wakes; }

    std::vector<double> waits;
    int wakes = 0;
    bool quit = false;
    std::function<void()> arrival;
    double arrivalIn = 0.0;

private:
    ManualClock& _clock;
};

} // namespace support
