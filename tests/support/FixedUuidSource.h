#pragma once

#include "platform/device/UuidSource.h"

// Hands out the same UUID halves every time.
class FixedUuidSource : public platform::UuidSource {
public:
    explicit FixedUuidSource(Halves halves) : _halves(halves) {}
    Halves randomUuid() override { return _halves; }

private:
    Halves _halves;
};
