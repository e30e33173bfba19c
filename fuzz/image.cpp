// PNG and JPEG bytes from outside (Graph pictures, the content server).
#include "engine/image/Image.h"
#include "Quiet.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Mends the CRC of every PNG chunk that fits, so that the decoder sees the mutated data rather
// than the structural check refusing nearly every input.
void mendPngChecksums(std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) {
        return;
    }
    for (std::size_t at = 8; bytes.size() - at >= 12;) {
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) |
                                     (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length > bytes.size() - at - 12) {
            return;
        }
        const uLong crc = crc32(0, bytes.data() + at + 4, length + 4);
        for (int i = 0; i < 4; ++i) {
            bytes[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    // A smaller budget than the game's keeps each run quick; the check is the same.
    engine::Image::setPixelBudget(1024 * 1024);
    std::vector<std::uint8_t> bytes(data, data + size);
    mendPngChecksums(bytes);
    engine::Image image;
    if (image.loadFromMemory(bytes.data(), bytes.size(), "fuzz")) {
        image.pixel(image.width() - 1, image.height() - 1);
    }
    return 0;
}
