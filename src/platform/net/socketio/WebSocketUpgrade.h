#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The HTTP exchange that turns a connection into a WebSocket one, seen from the client.

// A fresh Sec-WebSocket-Key: 16 random bytes in base64.
std::string makeWebSocketKey(const std::array<std::uint8_t, 16>& random);

// The Sec-WebSocket-Accept a server answers to `key` with.
std::string webSocketAccept(std::string_view key);

// The upgrade request for `target` on `host` (the Host field, with its port when not the
// scheme's own).
std::string webSocketUpgradeRequest(std::string_view host, std::string_view target,
                                    std::string_view key);

// Why the server's answer does not accept the upgrade asked for with `key`; empty when it does.
struct WebSocketUpgradeAnswer {
    unsigned status = 0;
    std::string_view upgrade;
    std::string_view connection;
    std::string_view accept;
};
std::string webSocketUpgradeRefusal(const WebSocketUpgradeAnswer& answer, std::string_view key);

} // namespace platform
