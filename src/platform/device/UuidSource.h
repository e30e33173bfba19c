#pragma once

#include <cstdint>

namespace platform {

// A source of random (version 4) UUIDs, as two 64-bit halves.
class UuidSource {
public:
    struct Halves {
        std::uint64_t mostSignificant = 0;
        std::uint64_t leastSignificant = 0;
    };

    virtual ~UuidSource() = default;
    virtual Halves randomUuid() = 0;
};

// Reads the operating system's random device.
class DesktopUuidSource : public UuidSource {
public:
    Halves randomUuid() override;
};

} // namespace platform
