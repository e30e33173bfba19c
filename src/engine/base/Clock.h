#pragma once

namespace engine {

// Seconds from an arbitrary origin; the director measures frame times with it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// Wall time from the monotonic system clock.
class SteadyClock final : public Clock {
public:
    double now() const override;
};

} // namespace engine
