#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
namespace ssl {
class context;
} // namespace ssl
} // namespace boost::asio

namespace platform {

class NetworkLoop;
struct SocketIOUrl;

// One WebSocket client connection driven by an io_context; every member is called, and every
// handler runs, on that context's thread.
class WebSocketConnection {
public:
    struct Handlers {
        std::function<void()> opened;
        // The frame is valid only during the call.
        std::function<void(std::string_view frame, bool binary)> received;
        // Called once when the connection fails or the peer closes it.
        std::function<void(const std::string& reason)> failed;
    };

    virtual ~WebSocketConnection() = default;

    // Resolves, connects, secures (verifying the peer and its host name) and upgrades, each step
    // within `timeout`. A received message over `maxMessageBytes` fails the connection.
    virtual void open(std::chrono::milliseconds timeout, std::size_t maxMessageBytes) = 0;
    // Once open: a ping after half this long without a received frame, failure after all of it.
    // Until set, the open time-out.
    virtual void setIdleTimeout(std::chrono::milliseconds timeout) = 0;
    // Queues a text frame; frames go out in order once open, at the next flush.
    virtual void write(std::string frame) = 0;
    // Sends everything queued in one write (the connection flushes by itself after handling
    // what it read).
    virtual void flush() = 0;
    // Sends what is queued and a close frame, then waits for the server's close; no handler
    // runs any more. finished runs when the socket is closed.
    virtual void closeAfterWrites(std::function<void()> finished) = 0;
    // Closes the socket at once; no handler runs any more.
    virtual void abandon() = 0;
};

// tls is null for plain connections. With `loop` (whose context `io` is), a plain connection
// reads its frames as one of the loop's readers once open.
std::shared_ptr<WebSocketConnection>
makeWebSocketConnection(boost::asio::io_context& io, std::shared_ptr<boost::asio::ssl::context> tls,
                        const SocketIOUrl& url, WebSocketConnection::Handlers handlers,
                        NetworkLoop* loop = nullptr);

} // namespace platform
