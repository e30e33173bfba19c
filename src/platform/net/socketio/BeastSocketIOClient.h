#pragma once

#include "platform/net/PostToMain.h"
#include "platform/net/socketio/SocketIOClient.h"
#include "platform/net/socketio/SocketIOSession.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class NetworkLoop;

// The Socket.IO client (Engine.IO 4, Socket.IO 5 over WebSocket): one worker thread moves the
// bytes between the socket and a SocketIOSession, which makes every protocol decision; the
// delegate and the handlers run through postToMain.
class BeastSocketIOClient final : public SocketIOClient {
public:
    // Starts connecting to the URL's namespace ("http://host:3000/1234" joins "/1234"). A URL
    // that cannot be used is reported through onError and the client stays closed. The
    // delegate may be null; it must outlive the client or its disconnect().
    static std::unique_ptr<BeastSocketIOClient> connect(const std::string& url,
                                                        SocketIODelegate* delegate,
                                                        PostToMain postToMain,
                                                        SocketIOOptions options = {});
    // The same on the main thread's NetworkLoop: no worker thread, everything (socket, timers,
    // delivery) runs while the loop waits; deliveries go through the loop's deliveries(). The
    // loop must outlive the client.
    static std::unique_ptr<BeastSocketIOClient> connect(const std::string& url,
                                                        SocketIODelegate* delegate,
                                                        NetworkLoop& loop,
                                                        SocketIOOptions options = {});
    // Disconnects; waits briefly for the close handshake (on a worker thread).
    ~BeastSocketIOClient() override;
    BeastSocketIOClient(const BeastSocketIOClient&) = delete;
    BeastSocketIOClient& operator=(const BeastSocketIOClient&) = delete;

    bool emit(const std::string& event, const std::string& json) override;
    bool send(const std::string& json) override;
    void on(const std::string& event, EventHandler handler) override;
    void disconnect() override;

    // Emits taken and not yet acknowledged (or given up with the channel); this side's count,
    // which may lag behind the worker's by a moment, never ahead.
    std::uint64_t waitingForAcknowledgement() const;

private:
    struct MainSide;
    class Session;

    BeastSocketIOClient() = default;
    static std::unique_ptr<BeastSocketIOClient> open(const std::string& url,
                                                     SocketIODelegate* delegate,
                                                     PostToMain postToMain, SocketIOOptions options,
                                                     NetworkLoop* loop);
    // Tells the delegate, through the main-thread queue, why an emit was refused.
    void refuse(std::string error);

    std::shared_ptr<MainSide> _main;
    std::shared_ptr<Session> _session;
    PostToMain _postToMain;
    // Emits and their bytes handed to the session; what it settled is subtracted (main thread).
    std::uint64_t _emitted = 0;
    std::uint64_t _emittedBytes = 0;
    std::size_t _maxQueued = 0;
    std::size_t _maxQueuedBytes = 0;
};

} // namespace platform
