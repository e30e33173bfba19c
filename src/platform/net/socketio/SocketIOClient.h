#pragma once

#include <functional>
#include <string>

namespace platform {

class SocketIOClient;

// Receives what a Socket.IO channel delivers, on the main thread.
class SocketIODelegate {
public:
    virtual ~SocketIODelegate() = default;
    // The namespace was joined (first time and after each reconnection).
    virtual void onConnect(SocketIOClient&) {}
    // The server emitted "message": the JSON text of its first argument ("" without one; a
    // string argument arrives as a quoted JSON string).
    virtual void onMessage(SocketIOClient&, const std::string&) {}
    // The channel closed for good: the server disconnected the namespace or refused to join it.
    // Not called after disconnect().
    virtual void onClose(SocketIOClient&) {}
    // Something went wrong: a lost connection (reconnection follows), a refused join, an
    // emit that could not be sent. The text never holds the URL.
    virtual void onError(SocketIOClient&, const std::string&) {}
};

// One Socket.IO channel: a namespace of a server. Call every method on the main thread.
//
// Channel events for on(): "connect" each time the namespace is joined; "reconnect" right
// after "connect" when the join follows a lost connection; "disconnect" when the channel
// closes for good (data: the reason), never for a lost connection that is being re-made.
// Any other name is a server event, its data the JSON text of its first argument.
class SocketIOClient {
public:
    using EventHandler = std::function<void(SocketIOClient& client, const std::string& data)>;

    virtual ~SocketIOClient() = default;

    // Emits the event with one argument given as JSON text, sent as it is (an object stays an
    // object). Empty text sends no argument. Emits made before the namespace is joined are
    // queued and sent in order once it is. Each emit waits for the server's acknowledgement; one
    // that a lost connection left unacknowledged is sent again after the rejoin, in order. No
    // emit is dropped once taken: false means it was refused (text that is not JSON, a closed
    // channel, or a full queue of emits waiting for acknowledgement), with onError saying why
    // unless the channel was closed.
    virtual bool emit(const std::string& event, const std::string& json) = 0;
    // emit("message", json).
    virtual bool send(const std::string& json) = 0;
    // Sets the handler of an event, replacing any earlier one; an empty handler removes it.
    virtual void on(const std::string& event, EventHandler handler) = 0;
    // Leaves the namespace and closes the connection; no reconnection, nothing delivered
    // afterwards, later emits are dropped.
    virtual void disconnect() = 0;
};

} // namespace platform
