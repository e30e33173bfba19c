// The Socket.IO session's state machine driven by an input of steps separated by NUL bytes. The
// first byte of a step picks what happens, the rest is its data:
//   f text frame   b binary frame   l lost connection   t time passes (data[0] * 50 ms)
//   e emit of the data as JSON      a the caller leaves
#include "Quiet.h"
#include "platform/net/socketio/SocketIOPacket.h"
#include "platform/net/socketio/SocketIOSession.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

class Output : public platform::SocketIOSessionOutput {
public:
    void openConnection() override { open = true; }
    void write(std::string frame) override { written += frame.size(); }
    void setIdleTimeout(std::chrono::milliseconds) override {}
    void dropConnection() override { open = false; }
    void closeConnection() override { open = false; }
    void joined(bool) override {}
    void event(std::string name, std::string data) override {
        written += name.size() + data.size();
    }
    void error(std::string) override {}
    void closed(std::string) override {}

    bool open = false;
    std::size_t written = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    platform::SocketIOOptions options;
    options.maxUnacknowledged = 16;
    options.maxQueued = 64;
    Output output;
    platform::SocketIOSession session("/1", options, output, "fuzz", 1);
    auto now = platform::SocketIOSession::Clock::time_point{};
    session.start(now);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        const std::string_view step = input.substr(at, end - at);
        at = end + 1;
        if (step.empty()) {
            continue;
        }
        const std::string_view rest = step.substr(1);
        switch (step[0]) {
        case 'f':
            session.onFrame(rest, false, now);
            break;
        case 'b':
            session.onFrame(rest, true, now);
            break;
        case 'l':
            session.onConnectionLost("lost", now);
            break;
        case 't':
            now += std::chrono::milliseconds(
                50 * (rest.empty() ? 1 : static_cast<std::uint8_t>(rest[0])));
            session.onTimer(now);
            break;
        case 'e': {
            std::string payload;
            if (platform::encodeSocketIOEventPayload("message", rest, payload)) {
                session.emit(std::move(payload));
            }
            break;
        }
        case 'a':
            session.leave(now);
            break;
        default:
            break;
        }
        if (session.unacknowledged() > options.maxQueued) {
            __builtin_trap();
        }
    }
    return 0;
}
