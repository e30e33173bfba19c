/*
 * Converts between bytes and Base64 text through one alphabet and its inverse table, built at
 * compile time. Both directions handle whole groups of three bytes or four characters first and
 * then the remainder.
 */
#include "core/Base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) {
        entry = kInvalid;
    }
    for (std::uint8_t i = 0; i < 64; ++i) {
        // The inverse of kAlphabet: 'A' gives 0 and '/' gives 63, while other characters keep
        // kInvalid.
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
    return table;
}

constexpr auto kDecode = makeDecodeTable();

} // namespace

std::string base64_encode(const unsigned char* bytes, unsigned int length) {
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
    unsigned int i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const unsigned int rest = length - i;
    if (rest > 0) {
        // The missing bytes count as zero bits. The single byte 0x4D gives the sextets 19 and 16,
        // so the text is "TQ==".
        std::uint32_t v = bytes[i] << 16;
        if (rest == 2) {
            v |= bytes[i + 1] << 8;
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64_decode(const std::string& text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::string out;
    // Room for all whole groups plus three spare bytes for the tail, so the writes through dst
    // need no checks; the last resize cuts it to what was written.
    out.resize(size / 4 * 3 + 3);
    char* dst = out.data();

    // Whole groups first; the first character outside the alphabet ("=" included) ends the text.
    std::size_t pos = 0;
    for (; pos + 4 <= size; pos += 4) {
        const std::uint8_t a = kDecode[in[pos]], b = kDecode[in[pos + 1]];
        const std::uint8_t c = kDecode[in[pos + 2]], d = kDecode[in[pos + 3]];
        // Valid values are below 64, so bit 7 is set only when one of the four is kInvalid. The
        // group is then left unread for the tail loop.
        if ((a | b | c | d) & 0x80) {
            break;
        }
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        *dst++ = static_cast<char>(v >> 16);
        *dst++ = static_cast<char>(v >> 8);
        *dst++ = static_cast<char>(v);
    }

    // The tail: up to three valid characters of a partial group.
    std::uint8_t sextets[3];
    int count = 0;
    for (; pos < size && count < 3; ++pos) {
        const std::uint8_t s = kDecode[in[pos]];
        if (s == kInvalid) {
            break;
        }
        sextets[count++] = s;
    }
    // Two sextets hold 12 bits, enough for one byte: "TQ==" leaves 19 and 16, and (19 << 2) | (16
    // >> 4) = 77. One sextet has too few bits and is dropped.
    if (count >= 2) {
        *dst++ = static_cast<char>((sextets[0] << 2) | (sextets[1] >> 4));
    }
    if (count >= 3) {
        *dst++ = static_cast<char>((sextets[1] << 4) | (sextets[2] >> 2));
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}
