#pragma once

#include <string>

namespace platform {

// Where a Socket.IO channel URL leads: "http://host:3000/1234?x=1" is namespace "/1234" on
// ws://host:3000/socket.io/?EIO=4&transport=websocket&x=1. http and ws are plain, https and
// wss use TLS.
struct SocketIOUrl {
    bool secure = false;
    std::string host;      // without brackets for IPv6
    std::string port;      // decimal, the scheme's default when absent
    std::string nsp;       // "/" or "/name"
    std::string hostField; // the Host header: host, with ":port" when not the default
    std::string target;    // the WebSocket request target

    // False with a reason for anything but an absolute http(s)/ws(s) URL with a host and no
    // user info, or a namespace holding ',' or characters outside printable ASCII.
    static bool parse(const std::string& url, SocketIOUrl& out, std::string* error = nullptr);
};

} // namespace platform
