#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The WebSocket frame layer of a client: reads the server's frames out of the bytes as they
// arrive, joining fragmented messages, and writes the client's masked frames.
enum class WebSocketOpcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

class WebSocketFrameReader {
public:
    // What next() found. A payload is valid until the next call of next() or space().
    struct Event {
        enum class Kind { None, Text, Binary, Ping, Pong, Close, Error };
        Kind kind = Kind::None;
        std::string_view payload;
        // For Error: why the stream cannot go on.
        std::string error;
    };

    // A message (all its fragments together) over maxMessageBytes is an error.
    explicit WebSocketFrameReader(std::size_t maxMessageBytes)
        : _maxMessageBytes(maxMessageBytes) {}

    // Room for at least `atLeast` more bytes at the end of what is buffered; the caller fills a
    // part of it and says how much through commit().
    char* space(std::size_t atLeast);
    std::size_t spaceSize() const { return _data.size() - _end; }
    void commit(std::size_t bytes) { _end += bytes; }

    // The next whole message or control frame; Kind::None when the rest has not arrived. After
    // an error every call returns that error.
    Event next();

private:
    Event fail(std::string error);

    std::size_t _maxMessageBytes;
    std::vector<char> _data;
    std::size_t _begin = 0;
    std::size_t _end = 0;
    // The fragments of a message not finished yet.
    std::string _message;
    WebSocketOpcode _messageOpcode = WebSocketOpcode::Continuation;
    bool _inMessage = false;
    std::string _error;
};

// Appends one whole (final) client frame: header, the mask key, the payload masked with it.
void appendWebSocketFrame(std::string& out, WebSocketOpcode opcode, std::string_view payload,
                          std::uint32_t maskKey);

} // namespace platform
