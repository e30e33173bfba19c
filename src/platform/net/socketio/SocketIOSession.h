#pragma once

#include "platform/net/socketio/ReconnectBackoff.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <string_view>

namespace platform {

struct SocketIOOptions {
    // Time allowed from the start of an attempt until the namespace is joined.
    std::chrono::milliseconds connectTimeout{20000};
    // Bounds of the reconnection delay (doubling, with jitter).
    std::chrono::milliseconds reconnectDelayMin{1000};
    std::chrono::milliseconds reconnectDelayMax{5000};
    // A joined connection has to last this long before the delay starts from the minimum again.
    std::chrono::milliseconds healthyAfter{10000};
    // The server's ping interval and ping timeout are each taken within these bounds.
    std::chrono::milliseconds heartbeatMin{1000};
    std::chrono::milliseconds heartbeatMax{60000};
    // A WebSocket message larger than this ends the connection with an error.
    std::size_t maxFrameBytes = 16 * 1024 * 1024;
    // Emits sent on a connection and not yet acknowledged; later ones wait in order until
    // acknowledgements make room (once the window is full, until half of it is free).
    std::size_t maxUnacknowledged = 1000;
    // Emits kept in all (sent or waiting) until acknowledged, and their bytes; an emit beyond
    // either is refused, and its caller told.
    std::size_t maxQueued = 100000;
    std::size_t maxQueuedBytes = 32 * 1024 * 1024;
    // Text members of the connect packet's auth object besides "channel": the game sends its
    // player's id and login token, which the server checks before it lets the channel in.
    std::map<std::string, std::string> auth;
    // A leave waits this long at most for the server to acknowledge the emits already taken:
    // a server drops events that come together with the namespace's disconnect.
    std::chrono::milliseconds leaveGrace{500};
    // A PEM file of extra trusted certificates for wss, besides the system's; verification of
    // the peer and its host name stays on either way.
    std::string extraCaFile;
};

// What a session asks of the transport that carries it and of the main side it reports to.
class SocketIOSessionOutput {
public:
    virtual ~SocketIOSessionOutput() = default;

    // Opens a new WebSocket connection; its frames come back through onFrame, its failure
    // through onConnectionLost.
    virtual void openConnection() = 0;
    // Queues a text frame on the open connection.
    virtual void write(std::string frame) = 0;
    // Keep-alive pings after half this silence, and failure after all of it.
    virtual void setIdleTimeout(std::chrono::milliseconds timeout) = 0;
    // Closes the connection at once (lost) or after what is queued (leaving).
    virtual void dropConnection() = 0;
    virtual void closeConnection() = 0;

    // The namespace was joined; `again` after a lost connection.
    virtual void joined(bool again) = 0;
    // A server event with the JSON text of its first argument.
    virtual void event(std::string name, std::string data) = 0;
    virtual void error(std::string text) = 0;
    // The channel ended for good.
    virtual void closed(std::string reason) = 0;
};

// The Engine.IO 4 / Socket.IO 5 session of one namespace, without a socket: handshake,
// heartbeat, namespace join, acknowledged emits, reconnection decisions. Its owner feeds it
// frames, connection failures and the time, and calls onTimer at nextDeadline().
//
// Every emit asks for an acknowledgement and carries the channel's next sequence number as one
// more argument. Emits stay queued until acknowledged; after a rejoin the unacknowledged ones go
// out again in order, with new acknowledgement ids (they restart with each connection; the
// sequence numbers do not). The connect packet names the channel, so that the server knows a
// rejoin from a new channel. At most maxUnacknowledged are on the wire at once; the rest wait
// their turn. Nothing is dropped: an emit the queue has no room for is refused.
class SocketIOSession {
public:
    using Clock = std::chrono::steady_clock;
    enum class State { Idle, Connecting, Joining, Joined, Waiting, Closed };

    SocketIOSession(std::string nsp, SocketIOOptions options, SocketIOSessionOutput& output,
                    std::string channelId, std::uint32_t randomSeed);

    // The first attempt.
    void start(Clock::time_point now);
    void onFrame(std::string_view frame, bool binary, Clock::time_point now);
    void onConnectionLost(const std::string& reason, Clock::time_point now);
    // Acts on whatever deadline has passed.
    void onTimer(Clock::time_point now);
    // The earliest time onTimer has something to do; Clock::time_point::max() when none.
    Clock::time_point nextDeadline() const;

    // Queues an emit: `payload` as encodeSocketIOEventPayload made it. False (and an error) when
    // it is refused: the channel is closed, or the queue is full (maxQueued, maxQueuedBytes).
    bool emit(std::string payload);
    // The caller leaves: the server hears of it once it acknowledged what was emitted (within
    // leaveGrace); nothing is reported any more, and no emit is taken.
    void leave(Clock::time_point now);
    // The channel ends: no reconnection; closed() reports it.
    void closeForGood(std::string reason);

    State state() const { return _state; }
    std::size_t unacknowledged() const { return _emits.size(); }
    // Emits that left the queue so far: acknowledged, or given up (too large for the server, or
    // the channel closed). Counts up only.
    std::uint64_t settled() const { return _settled; }
    std::uint64_t settledBytes() const { return _settledBytes; }
    // The connect packet's auth object: {"channel":"<id>"} and the members of options.auth.
    const std::string& auth() const { return _auth; }

private:
    struct Emit {
        std::uint64_t sequence = 0;
        std::string payload;
        long long ackId = -1; // on the current connection; -1 while unsent
    };

    void startAttempt(Clock::time_point now);
    void lost(const std::string& reason, Clock::time_point now);
    void onHandshake(std::string_view text, Clock::time_point now);
    void onPacket(std::string_view text, Clock::time_point now);
    void onJoined(Clock::time_point now);
    void onEvent(std::string_view payload, long long ackId);
    void onAck(long long ackId);
    void onRefused(std::string_view payload);
    // False (and an error) when the server would not take the frame.
    bool send(Emit& emit);
    // Sends waiting emits, in order, while the wire has room.
    void sendWaiting();
    void forget(std::deque<Emit>::iterator emit);
    std::chrono::milliseconds clamp(const char* name, std::uint64_t milliseconds) const;
    bool leaving() const { return _leaveBy != Clock::time_point::max(); }
    // Tells the server the namespace is left, and stops.
    void disconnect();
    void stop();

    std::string _nsp;
    SocketIOOptions _options;
    SocketIOSessionOutput& _output;
    std::string _auth;
    ReconnectBackoff _backoff;
    std::mt19937 _random;

    State _state = State::Idle;
    // In order of sequence: the first _inFlight were sent on this connection, the rest wait.
    std::deque<Emit> _emits;
    std::size_t _inFlight = 0;
    std::size_t _queuedBytes = 0;
    std::uint64_t _settled = 0;
    std::uint64_t _settledBytes = 0;
    std::uint64_t _nextSequence = 1;
    long long _nextAckId = 0;
    Clock::time_point _attemptDeadline = Clock::time_point::max();
    Clock::time_point _lastFrame;
    Clock::duration _silenceLimit{};
    Clock::time_point _healthyAt = Clock::time_point::max();
    Clock::time_point _retryAt = Clock::time_point::max();
    // While a leave waits for acknowledgements: when it disconnects anyway.
    Clock::time_point _leaveBy = Clock::time_point::max();
    std::uint64_t _maxPayload = 0;
    int _binaryToSkip = 0;
    int _attempt = 0;
    bool _everJoined = false;
};

} // namespace platform
