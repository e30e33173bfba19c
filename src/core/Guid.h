#pragma once

#include "platform/device/UuidSource.h"

#include <ostream>
#include <string>
#include <vector>

// A 128-bit identifier; the default is 16 zero bytes.
class Guid {
public:
    Guid();
    explicit Guid(const unsigned char* bytes16);
    explicit Guid(const std::vector<unsigned char>& bytes);
    // Hexadecimal text: "-" is skipped, each pair of other characters gives a byte.
    explicit Guid(const std::string& text);

    bool operator==(const Guid& other) const { return _bytes == other._bytes; }
    bool operator!=(const Guid& other) const { return !(*this == other); }

    const std::vector<unsigned char>& bytes() const { return _bytes; }

    // 8-4-4-4-12 lower-case hexadecimal digits.
    friend std::ostream& operator<<(std::ostream& out, const Guid& guid);

private:
    std::vector<unsigned char> _bytes;
};

// Makes random Guids from the platform's UUID source.
class GuidGenerator {
public:
    explicit GuidGenerator(platform::UuidSource& source) : _source(source) {}

    Guid newGuid();

private:
    platform::UuidSource& _source;
};
