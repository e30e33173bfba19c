/*
 * Validates UTF-8 in one forward pass: eight-byte blocks of ASCII are skipped whole, and other
 * sequences are decoded to a code point so that its range can be checked.
 */
#include "platform/net/socketio/Utf8Check.h"

#include <cstdint>
#include <cstring>

namespace platform {

bool isUtf8(std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        // Plain ASCII goes eight bytes at a time.
        if (end - at >= 8) {
            std::uint64_t word;
            // memcpy reads the word at any alignment; a set top bit in one of its bytes sends the
            // block to the byte-wise path.
            std::memcpy(&word, at, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                at += 8;
                continue;
            }
        }
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int more = 0;
        std::uint32_t point = 0;
        std::uint32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            point = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            point = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            point = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, which keeps at[i] inside the text.
        if (end - at <= more) {
            return false;
        }
        for (int i = 1; i <= more; ++i) {
            if ((at[i] & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (at[i] & 0x3F);
        }
        // C0 80 decodes to 0, below the least 0x80 for two bytes, and is refused as overlong.
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        at += more + 1;
    }
    return true;
}

} // namespace platform
