/*
 * Builds identifiers from raw bytes, text or the platform's random halves, and prints them as
 * dashed hexadecimal. The bytes are kept in printing order, so text read in and written out again
 * keeps its digit order.
 */
#include "core/Guid.h"

namespace {

unsigned char hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned char>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned char>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned char>(c - 'A' + 10);
    }
    return 0;
}

} // namespace

Guid::Guid() : _bytes(16, 0) {
}

Guid::Guid(const unsigned char* bytes16) : _bytes(bytes16, bytes16 + 16) {
}

// Takes the bytes at whatever length they have, without bringing them to 16.
Guid::Guid(const std::vector<unsigned char>& bytes) : _bytes(bytes) {
}

// Digits pair up across dashes, so "3-f" gives 0x3f. A last digit without a partner is dropped,
// and a character that is not hexadecimal counts as 0.
Guid::Guid(const std::string& text) {
    bool haveHigh = false;
    unsigned char high = 0;
    for (char c : text) {
        if (c == '-') {
            continue;
        }
        if (!haveHigh) {
            high = hexValue(c);
            haveHigh = true;
        } else {
            _bytes.push_back(static_cast<unsigned char>((high << 4) | hexValue(c)));
            haveHigh = false;
        }
    }
}

std::ostream& operator<<(std::ostream& out, const Guid& guid) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < guid._bytes.size(); ++i) {
        text += kDigits[guid._bytes[i] >> 4];
        text += kDigits[guid._bytes[i] & 0x0F];
        // Dashes follow bytes 4, 6, 8 and 10, which makes the groups 8-4-4-4-12 digits long.
        if (i == 3 || i == 5 || i == 7 || i == 9) {
            text += '-';
        }
    }
    return out << text;
}

Guid GuidGenerator::newGuid() {
    const platform::UuidSource::Halves halves = _source.randomUuid();
    unsigned char bytes[16];
    for (int i = 0; i < 8; ++i) {
        // Highest byte first: i = 0 shifts by 56 and i = 7 by 0, whatever the machine's byte
        // order.
        bytes[i] = static_cast<unsigned char>(halves.mostSignificant >> (56 - 8 * i));
        bytes[8 + i] = static_cast<unsigned char>(halves.leastSignificant >> (56 - 8 * i));
    }
    return Guid(bytes);
}
