/*
 * Splits the server's byte stream into messages and control frames, and builds the masked frames a
 * client sends. The caller fills the room space() returns, reports the bytes through commit(),
 * then calls next() until it gives None. Unparsed bytes lie in _data between _begin and _end, and
 * next() moves _begin past a frame once all of it has arrived. Fragments gather in _message until
 * the final one. A protocol error is kept in _error and ends the stream for good. Writing frames
 * shares no state with reading them.
 */
#include "platform/net/socketio/WebSocketFrames.h"

#include "platform/net/socketio/Utf8Check.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The most a control frame may carry.
constexpr std::size_t kControlPayloadMax = 125;
// What a read is given at least, so that a burst of small frames arrives in one read.
constexpr std::size_t kReadChunk = 64 * 1024;

// Opcodes 0x8 to 0xF have bit 3 set and are control frames; 0x0 to 0x7 carry data.
bool isControl(std::uint8_t opcode) {
    return (opcode & 0x8) != 0;
}

} // namespace

char* WebSocketFrameReader::space(std::size_t atLeast) {
    atLeast = std::max(atLeast, kReadChunk);
    if (_begin == _end) {
        _begin = _end = 0;
    }
    // Bytes already parsed are reclaimed by sliding the unparsed ones to the front before growing.
    // The ranges may overlap, hence memmove.
    if (_data.size() - _end < atLeast && _begin > 0) {
        std::memmove(_data.data(), _data.data() + _begin, _end - _begin);
        _end -= _begin;
        _begin = 0;
    }
    if (_data.size() - _end < atLeast) {
        // At least doubling keeps the copying cheap while a large frame arrives. An empty buffer
        // asked for 100 bytes becomes 65536 long.
        _data.resize(std::max(_end + atLeast, _data.size() * 2));
    }
    return _data.data() + _end;
}

WebSocketFrameReader::Event WebSocketFrameReader::fail(std::string error) {
    _error = std::move(error);
    // Whatever is still buffered is dropped, since frame boundaries can't be trusted after an
    // error.
    _begin = _end = 0;
    _message.clear();
    return {Event::Kind::Error, {}, _error};
}

WebSocketFrameReader::Event WebSocketFrameReader::next() {
    if (!_error.empty()) {
        return {Event::Kind::Error, {}, _error};
    }
    // The message last returned from the fragments is no longer in use.
    if (!_inMessage) {
        _message.clear();
    }
    while (true) {
        const auto* at = reinterpret_cast<const unsigned char*>(_data.data() + _begin);
        const std::size_t available = _end - _begin;
        if (available < 2) {
            // Nothing has been consumed here or at the other early returns, so the next call
            // parses the same header again from _begin.
            return {};
        }
        const bool fin = (at[0] & 0x80) != 0;
        const std::uint8_t opcode = at[0] & 0x0F;
        if ((at[0] & 0x70) != 0) {
            return fail("the server set reserved bits of a frame");
        }
        if ((at[1] & 0x80) != 0) {
            return fail("the server sent a masked frame");
        }
        std::size_t header = 2;
        std::uint64_t length = at[1] & 0x7F;
        if (length >= 126) {
            const std::size_t bytes = length == 126 ? 2 : 8;
            if (available < header + bytes) {
                return {};
            }
            length = 0;
            // The extended length is big-endian: bytes 0x01 0x2C give 1 * 256 + 44 = 300.
            for (std::size_t i = 0; i < bytes; ++i) {
                length = (length << 8) | at[header + i];
            }
            header += bytes;
        }
        if (isControl(opcode)) {
            if (opcode != 0x8 && opcode != 0x9 && opcode != 0xA) {
                return fail("the server sent a frame of unknown opcode " + std::to_string(opcode));
            }
            if (!fin || length > kControlPayloadMax) {
                return fail("the server sent a control frame that is fragmented or over " +
                            std::to_string(kControlPayloadMax) + " bytes");
            }
        } else if (opcode > 0x2) {
            return fail("the server sent a frame of unknown opcode " + std::to_string(opcode));
        } else if ((opcode == 0x0) != _inMessage) {
            // Opcode 0 must continue an open message, and Text or Binary must start one while none
            // is open.
            return fail(_inMessage ? "the server began a message inside another"
                                   : "the server continued a message it had not begun");
        }
        const std::size_t sofar = isControl(opcode) ? 0 : _message.size();
        // Checked before waiting for the payload, so an oversized frame fails on its header alone.
        // Subtracting from the limit avoids overflow with a huge 64-bit length: with a limit of
        // 1000 and 900 bytes gathered, 101 more is refused.
        if (length > _maxMessageBytes - std::min(sofar, _maxMessageBytes)) {
            return fail("dropped a message larger than the limit of " +
                        std::to_string(_maxMessageBytes) + " bytes");
        }
        if (available - header < length) {
            return {};
        }
        const std::string_view payload(_data.data() + _begin + header,
                                       static_cast<std::size_t>(length));
        _begin += header + static_cast<std::size_t>(length);
        // A control frame may arrive between two fragments; it is returned at once and leaves
        // _message and _inMessage as they are.
        if (isControl(opcode)) {
            const auto kind = opcode == 0x8   ? Event::Kind::Close
                              : opcode == 0x9 ? Event::Kind::Ping
                                              : Event::Kind::Pong;
            return {kind, payload, {}};
        }
        if (!fin) {
            if (!_inMessage) {
                _inMessage = true;
                _messageOpcode = static_cast<WebSocketOpcode>(opcode);
            }
            _message.append(payload);
            continue;
        }
        // A message in a single frame is returned as a view into _data, without a copy.
        std::string_view whole = payload;
        WebSocketOpcode wholeOpcode = static_cast<WebSocketOpcode>(opcode);
        if (_inMessage) {
            _message.append(payload);
            whole = _message;
            wholeOpcode = _messageOpcode;
            _inMessage = false;
        }
        if (wholeOpcode == WebSocketOpcode::Text) {
            // Checked on the joined message, because a fragment may end in the middle of a
            // character.
            if (!isUtf8(whole)) {
                return fail("the server sent text that is not UTF-8");
            }
            return {Event::Kind::Text, whole, {}};
        }
        return {Event::Kind::Binary, whole, {}};
    }
}

void appendWebSocketFrame(std::string& out, WebSocketOpcode opcode, std::string_view payload,
                          std::uint32_t maskKey) {
    const std::size_t size = payload.size();
    // The largest header: 2 bytes, 8 of extended length and 4 of mask key.
    char header[14];
    std::size_t used = 0;
    header[used++] = static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode));
    if (size < 126) {
        header[used++] = static_cast<char>(0x80 | size);
    } else if (size <= 0xFFFF) {
        // A payload of 300 bytes gives 0xFE 0x01 0x2C: the mask bit with 126, then the length in
        // big-endian order.
        header[used++] = static_cast<char>(0x80 | 126);
        header[used++] = static_cast<char>(size >> 8);
        header[used++] = static_cast<char>(size);
    } else {
        header[used++] = static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) {
            header[used++] = static_cast<char>(static_cast<std::uint64_t>(size) >> shift);
        }
    }
    unsigned char key[4];
    for (int i = 0; i < 4; ++i) {
        key[i] = static_cast<unsigned char>(maskKey >> (24 - 8 * i));
    }
    std::memcpy(header + used, key, 4);
    used += 4;
    const std::size_t start = out.size();
    // This may reallocate, so payload must not point into out.
    out.resize(start + used + size);
    char* to = out.data() + start;
    std::memcpy(to, header, used);
    to += used;
    // Eight bytes at a time with the key repeated, then the rest byte by byte.
    std::uint64_t wide = 0;
    for (int i = 0; i < 8; ++i) {
        // Filled bytewise in memory order, so the masking comes out the same on either endianness.
        reinterpret_cast<unsigned char*>(&wide)[i] = key[i % 4];
    }
    std::size_t i = 0;
    // Eight is a multiple of the key's four bytes, so key[i % 4] stays in step for the tail. Of 13
    // bytes, one word covers 0 to 7 and the loop below covers 8 to 12.
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, payload.data() + i, 8);
        word ^= wide;
        std::memcpy(to + i, &word, 8);
    }
    for (; i < size; ++i) {
        to[i] = static_cast<char>(payload[i] ^ key[i % 4]);
    }
}

} // namespace platform
