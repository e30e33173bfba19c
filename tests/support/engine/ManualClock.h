#pragma once

#include "engine/base/Clock.h"

namespace support {

// A clock that moves only when told to.
class ManualClock : public engine::Clock {
public:
    double now() const override { return _now; }
    void advance(double seconds) { _now += seconds; }

private:
    double _now = 1000.0;
};

} // namespace support
