#pragma once

#include "platform/net/PostToMain.h"
#include "platform/net/socketio/SocketIOClient.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform {

struct SocketIOOptions {
    // Time allowed from the start of an attempt until the namespace is joined.
    std::chrono::milliseconds connectTimeout{20000};
    // Bounds of the reconnection delay (doubling, with jitter).
    std::chrono::milliseconds reconnectDelayMin{1000};
    std::chrono::milliseconds reconnectDelayMax{5000};
    // A PEM file of extra trusted certificates for wss, besides the system's; verification of
    // the peer and its host name stays on either way.
    std::string extraCaFile;
};

// The Socket.IO client (Engine.IO 4, Socket.IO 5 over WebSocket): one worker thread runs the
// socket, heartbeats and reconnection; the delegate and the handlers run through postToMain.
class BeastSocketIOClient final : public SocketIOClient {
public:
    // Starts connecting to the URL's namespace ("http://host:3000/1234" joins "/1234"). A URL
    // that cannot be used is reported through onError and the client stays closed. The
    // delegate may be null; it must outlive the client or its disconnect().
    static std::unique_ptr<BeastSocketIOClient> connect(const std::string& url,
                                                        SocketIODelegate* delegate,
                                                        PostToMain postToMain,
                                                        SocketIOOptions options = {});
    // Disconnects; waits briefly for the close handshake.
    ~BeastSocketIOClient() override;
    BeastSocketIOClient(const BeastSocketIOClient&) = delete;
    BeastSocketIOClient& operator=(const BeastSocketIOClient&) = delete;

    void emit(const std::string& event, const std::string& json) override;
    void send(const std::string& json) override;
    void on(const std::string& event, EventHandler handler) override;
    void disconnect() override;

private:
    struct MainSide;
    class Session;

    BeastSocketIOClient() = default;

    std::shared_ptr<MainSide> _main;
    std::unique_ptr<Session> _session;
    std::string _nsp;
    PostToMain _postToMain;
};

} // namespace platform
