#include "platform/device/UuidSource.h"

#include <random>

namespace platform {

UuidSource::Halves DesktopUuidSource::randomUuid() {
    std::random_device device("default");
    auto next64 = [&device] {
        return (static_cast<std::uint64_t>(device()) << 32) | static_cast<std::uint64_t>(device());
    };
    Halves halves{next64(), next64()};
    // Version 4 and the RFC 4122 variant, as the platform's own UUIDs carry.
    halves.mostSignificant = (halves.mostSignificant & ~0xF000ULL) | 0x4000ULL;
    halves.leastSignificant = (halves.leastSignificant & ~(0xC0ULL << 56)) | (0x80ULL << 56);
    return halves;
}

} // namespace platform
