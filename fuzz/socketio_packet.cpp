// Socket.IO packets as the server's WebSocket text frames carry them after the Engine.IO "4".
#include "platform/net/socketio/SocketIOPacket.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::SocketIOPacket packet;
    if (platform::SocketIOPacket::decode(text, packet)) {
        platform::SocketIOEventArguments event;
        platform::parseSocketIOEvent(packet.payload, event);
    }
    std::string frame;
    platform::encodeSocketIOEvent("/1", "message", text, frame);
    return 0;
}
