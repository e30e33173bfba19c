/*
 * Runs the connection's protocol as a state machine that does no waiting or socket work itself:
 * frames, losses and timer ticks come in with the current time, and requests go out through
 * _output. An attempt goes from Connecting to Joining on the handshake and to Joined on the
 * connect packet; a loss leads to Waiting and a new attempt, a stop to Closed. Emits sit in one
 * queue whose first _inFlight entries have been sent on the current connection, the rest waiting
 * behind them. The caller has to call onTimer by the time nextDeadline gives, since timeouts and
 * retries happen only there.
 */
#include "platform/net/socketio/SocketIOSession.h"

#include "engine/base/JsonRead.h"
#include "engine/base/Log.h"
#include "platform/net/socketio/SocketIOPacket.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace platform {

namespace {

using std::chrono::milliseconds;

// Event names the server never sends as events; a packet using one is ignored.
bool isReservedEvent(const std::string& name) {
    // These names would otherwise reach handlers as if the channel itself had reported the event.
    return name == "connect" || name == "connect_error" || name == "disconnect" ||
           name == "disconnecting" || name == "reconnect";
}

std::string authObject(const std::string& channelId,
                       const std::map<std::string, std::string>& members) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    writer.StartObject();
    writer.Key("channel");
    writer.String(channelId.c_str(), static_cast<rapidjson::SizeType>(channelId.size()));
    for (const auto& [name, value] : members) {
        // The channel id is already written, and a second "channel" member would make the object
        // ambiguous.
        if (name == "channel") {
            continue;
        }
        writer.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return text.GetString();
}

// Connecting counts too: a connection has been requested by then and has to be dropped or closed
// even if it never opened.
bool isConnected(SocketIOSession::State state) {
    return state == SocketIOSession::State::Connecting ||
           state == SocketIOSession::State::Joining || state == SocketIOSession::State::Joined;
}

} // namespace

// The auth text is built once and reused for each join. It reads _options, not the moved-from
// parameter, so _options must be declared before _auth.
SocketIOSession::SocketIOSession(std::string nsp, SocketIOOptions options,
                                 SocketIOSessionOutput& output, std::string channelId,
                                 std::uint32_t randomSeed)
    : _nsp(std::move(nsp)), _options(std::move(options)), _output(output),
      _auth(authObject(channelId, _options.auth)), _random(randomSeed) {
    _backoff.minimum = _options.reconnectDelayMin;
    _backoff.maximum = _options.reconnectDelayMax;
}

void SocketIOSession::start(Clock::time_point now) {
    // Only the first start counts; a closed session cannot be started again.
    if (_state == State::Idle) {
        startAttempt(now);
    }
}

// Acknowledgement ids belong to one connection, so they restart at 0 and every queued emit goes
// back to unsent. Its sequence number stays, so an emit sent twice carries the same sequence under
// a possibly different id.
void SocketIOSession::startAttempt(Clock::time_point now) {
    _state = State::Connecting;
    _attemptDeadline = now + _options.connectTimeout;
    _retryAt = Clock::time_point::max();
    _nextAckId = 0;
    _inFlight = 0;
    for (Emit& emit : _emits) {
        emit.ackId = -1;
    }
    _output.openConnection();
}

void SocketIOSession::onConnectionLost(const std::string& reason, Clock::time_point now) {
    // A loss reported while already waiting must not push the retry back or count as another
    // attempt.
    if (isConnected(_state)) {
        lost(reason, now);
    }
}

// The connection is gone: try again after a while. Unacknowledged emits stay queued.
void SocketIOSession::lost(const std::string& reason, Clock::time_point now) {
    _output.dropConnection();
    // A session that is leaving does not reconnect. Closed is set before stop() so that stop()
    // does not also ask to close the connection just dropped.
    if (leaving()) {
        _state = State::Closed;
        return stop();
    }
    _state = State::Waiting;
    _attemptDeadline = Clock::time_point::max();
    _healthyAt = Clock::time_point::max();
    // Attachments still due on the old connection will not arrive on the next one.
    _binaryToSkip = 0;
    _output.error(reason + "; reconnecting");
    const double random = std::uniform_real_distribution<double>(0.0, 1.0)(_random);
    // The first loss uses attempt 0, and each further one raises the delay until onTimer resets
    // the count.
    _retryAt = now + _backoff.delay(_attempt++, random);
}

// Makes at most one state change per call. The end of a leave comes first, so that it wins over a
// silence timeout due at the same moment.
void SocketIOSession::onTimer(Clock::time_point now) {
    if (leaving() && now >= _leaveBy) {
        return disconnect();
    }
    if (_state == State::Waiting && now >= _retryAt) {
        return startAttempt(now);
    }
    if ((_state == State::Connecting || _state == State::Joining) && now >= _attemptDeadline) {
        return lost("timed out before joining the namespace", now);
    }
    // Any frame counts as a sign of life, not just a heartbeat, because onFrame notes the time
    // before looking at the content.
    if ((_state == State::Joining || _state == State::Joined) &&
        now - _lastFrame >= _silenceLimit) {
        return lost("no heartbeat from the server", now);
    }
    // The count is reset only after the join has lasted for healthyAfter. Resetting it at the join
    // would keep delays short against a server that accepts and soon drops.
    if (_state == State::Joined && now >= _healthyAt) {
        _attempt = 0;
        _healthyAt = Clock::time_point::max();
    }
}

// Has to cover every condition onTimer tests in the same state, or that condition would be noticed
// late. Unset deadlines hold the maximum and so drop out of the minimum.
SocketIOSession::Clock::time_point SocketIOSession::nextDeadline() const {
    switch (_state) {
    case State::Waiting:
        return _retryAt;
    case State::Connecting:
        return _attemptDeadline;
    case State::Joining:
        return std::min(_attemptDeadline, _lastFrame + _silenceLimit);
    case State::Joined:
        // A pending leave matters only here, as leave() sets its limit only while joined.
        return std::min({_healthyAt, _lastFrame + _silenceLimit, _leaveBy});
    case State::Idle:
    case State::Closed:
        break;
    }
    return Clock::time_point::max();
}

void SocketIOSession::onFrame(std::string_view frame, bool binary, Clock::time_point now) {
    if (!isConnected(_state)) {
        return;
    }
    _lastFrame = now;
    if (binary) {
        if (_binaryToSkip > 0) {
            --_binaryToSkip;
        }
        return;
    }
    if (frame.empty()) {
        return;
    }
    switch (frame[0]) {
    case '0':
        return onHandshake(frame.substr(1), now);
    case '1':
        return lost("closed by the server", now);
    case '2': {
        // The reply repeats whatever followed the type digit: "2probe" is answered by "3probe".
        std::string pong(frame);
        pong[0] = '3';
        return _output.write(std::move(pong));
    }
    case '4':
        return onPacket(frame.substr(1), now);
    default:
        // Pong, noop and upgrade packets need nothing.
        return;
    }
}

milliseconds SocketIOSession::clamp(const char* name, std::uint64_t value) const {
    const auto low = static_cast<std::uint64_t>(_options.heartbeatMin.count());
    // std::clamp needs low not above high, so a maximum configured below the minimum is raised to
    // it.
    const auto high =
        static_cast<std::uint64_t>(std::max(_options.heartbeatMax, _options.heartbeatMin).count());
    const std::uint64_t taken = std::clamp(value, low, high);
    if (taken != value) {
        engine::log("socket.io: the server's " + std::string(name) + " of " +
                    std::to_string(value) + " ms is taken as " + std::to_string(taken) + " ms");
    }
    return milliseconds(taken);
}

void SocketIOSession::onHandshake(std::string_view text, Clock::time_point now) {
    if (_state != State::Connecting) {
        return;
    }
    // A text that does not parse leaves both pointers null and takes the same path as missing or
    // non-integer fields.
    rapidjson::Document open;
    const rapidjson::Value* interval = nullptr;
    const rapidjson::Value* timeout = nullptr;
    if (engine::json::parse(open, text, "Engine.IO handshake")) {
        interval = engine::json::member(open, "pingInterval");
        timeout = engine::json::member(open, "pingTimeout");
    }
    if (interval == nullptr || !interval->IsUint64() || timeout == nullptr ||
        !timeout->IsUint64()) {
        return lost("bad Engine.IO handshake", now);
    }
    // The server may stay quiet for one interval plus one timeout: 25000 and 20000 ms, if within
    // the limits, give 45000 ms.
    _silenceLimit =
        clamp("ping interval", interval->GetUint64()) + clamp("ping timeout", timeout->GetUint64());
    const rapidjson::Value* maxPayload = engine::json::member(open, "maxPayload");
    // 0 stands for no limit, which is how send() reads it.
    _maxPayload = maxPayload != nullptr && maxPayload->IsUint64() ? maxPayload->GetUint64() : 0;
    _state = State::Joining;
    _output.setIdleTimeout(std::chrono::duration_cast<milliseconds>(_silenceLimit));
    _output.write(encodeSocketIOConnect(_nsp, _auth));
}

void SocketIOSession::onPacket(std::string_view text, Clock::time_point now) {
    SocketIOPacket packet;
    std::string error;
    if (!SocketIOPacket::decode(text, packet, &error)) {
        // An unreadable packet costs only itself; the connection stays up.
        return _output.error("dropped a packet: " + error);
    }
    // decode() reports "/" for a packet that names no namespace, so _nsp must use that same form.
    if (packet.nsp != _nsp) {
        return;
    }
    switch (packet.type) {
    case SocketIOPacket::Type::Connect:
        return onJoined(now);
    case SocketIOPacket::Type::Disconnect:
        return closeForGood("io server disconnect");
    case SocketIOPacket::Type::Event:
        return onEvent(packet.payload, packet.ackId);
    case SocketIOPacket::Type::Ack:
        return onAck(packet.ackId);
    case SocketIOPacket::Type::ConnectError:
        return onRefused(packet.payload);
    case SocketIOPacket::Type::BinaryEvent:
    case SocketIOPacket::Type::BinaryAck:
        _binaryToSkip = packet.attachments;
        return _output.error("dropped a binary packet: not supported");
    }
}

void SocketIOSession::onJoined(Clock::time_point now) {
    // A repeated connect packet must not announce another join or restart the healthy period.
    if (_state != State::Joining) {
        return;
    }
    _state = State::Joined;
    _attemptDeadline = Clock::time_point::max();
    _healthyAt = now + _options.healthyAfter;
    const bool again = _everJoined;
    _everJoined = true;
    // What the previous connection left unacknowledged goes first, in order.
    sendWaiting();
    _output.joined(again);
}

void SocketIOSession::onEvent(std::string_view payload, long long ackId) {
    SocketIOEventArguments event;
    std::string error;
    if (!parseSocketIOEvent(payload, event, &error)) {
        return _output.error("dropped an event: " + error);
    }
    // The acknowledgement goes out even when the event is then ignored for its name or because the
    // session is leaving. A malformed event gets none.
    if (ackId >= 0) {
        _output.write(encodeSocketIOAck(_nsp, ackId));
    }
    if (!leaving() && !isReservedEvent(event.name)) {
        _output.event(std::move(event.name), std::string(event.first));
    }
}

void SocketIOSession::onAck(long long ackId) {
    if (ackId < 0) {
        return;
    }
    // Only emits sent on this connection can match. Acknowledgements may come in any order, and a
    // repeated or unknown id finds nothing and changes nothing.
    const auto sent = _emits.begin() + static_cast<std::ptrdiff_t>(_inFlight);
    auto found = std::find_if(_emits.begin(), sent,
                              [ackId](const Emit& emit) { return emit.ackId == ackId; });
    if (found != sent) {
        --_inFlight;
        forget(found);
        // A full window refills once half of it is acknowledged: the waiting emits then leave
        // together, in one write, instead of one write per acknowledgement.
        if (_inFlight <= std::max<std::size_t>(_options.maxUnacknowledged, 1) / 2) {
            sendWaiting();
        }
        // The last acknowledgement ends a leave early instead of waiting out its grace period.
        if (leaving() && _emits.empty()) {
            disconnect();
        }
    }
}

// Settles an emit whether it was acknowledged or dropped as too large. The erase invalidates
// iterators into the queue, and the caller adjusts _inFlight if the emit was in flight.
void SocketIOSession::forget(std::deque<Emit>::iterator emit) {
    _queuedBytes -= emit->payload.size();
    _settledBytes += emit->payload.size();
    ++_settled;
    _emits.erase(emit);
}

void SocketIOSession::sendWaiting() {
    // A configured limit of 0 would block sending entirely, so at least one emit may be in flight.
    const std::size_t window = std::max<std::size_t>(_options.maxUnacknowledged, 1);
    while (_state == State::Joined && _inFlight < std::min(window, _emits.size())) {
        // The index of the oldest unsent emit equals _inFlight. After a drop the next emit slides
        // into that place, so the loop goes on without advancing, and the shrinking queue ends it.
        auto next = _emits.begin() + static_cast<std::ptrdiff_t>(_inFlight);
        if (send(*next)) {
            ++_inFlight;
        } else {
            forget(next);
        }
    }
}

void SocketIOSession::onRefused(std::string_view payload) {
    // The raw payload serves as the reason when it is not JSON or has no message string.
    std::string reason(payload);
    rapidjson::Document details;
    if (engine::json::parseQuietly(details, payload)) {
        if (const rapidjson::Value* message = engine::json::stringAt(details, {"message"})) {
            reason.assign(message->GetString(), message->GetStringLength());
        }
    }
    _output.error("the server refused the namespace: " + reason);
    closeForGood("namespace refused");
}

bool SocketIOSession::emit(std::string payload) {
    if (_state == State::Closed || leaving()) {
        return false;
    }
    // Emits in flight count against both limits until they settle. A payload that brings the total
    // exactly to maxQueuedBytes still fits.
    if (_emits.size() >= _options.maxQueued ||
        _queuedBytes + payload.size() > _options.maxQueuedBytes) {
        _output.error("refused an emit: " + std::to_string(_emits.size()) + " emits of " +
                      std::to_string(_queuedBytes) +
                      " bytes wait for acknowledgement, the most the queue holds");
        return false;
    }
    _queuedBytes += payload.size();
    // Sequence numbers are given only to emits that are taken, so a refusal leaves no gap.
    _emits.push_back({_nextSequence++, std::move(payload)});
    // Behind others that wait for room it waits too.
    if (_inFlight + 1 == _emits.size()) {
        sendWaiting();
    }
    return true;
}

bool SocketIOSession::send(Emit& emit) {
    std::string frame = encodeSocketIOSequencedEvent(_nsp, _nextAckId, emit.payload, emit.sequence);
    // The limit applies to the whole frame, with prefix, id and sequence, not just the payload.
    // The id is taken only after this check, so a dropped emit uses none.
    if (_maxPayload != 0 && frame.size() > _maxPayload) {
        _output.error("dropped an emit larger than the server accepts");
        return false;
    }
    emit.ackId = _nextAckId++;
    _output.write(std::move(frame));
    return true;
}

void SocketIOSession::leave(Clock::time_point now) {
    if (_state == State::Closed || leaving()) {
        return;
    }
    // While unacknowledged emits remain, the session stays joined but refuses new emits and
    // delivers no events. It ends with the last acknowledgement, the time limit or a lost
    // connection.
    if (_state == State::Joined && !_emits.empty() && _options.leaveGrace > milliseconds(0)) {
        _leaveBy = now + _options.leaveGrace;
        return;
    }
    disconnect();
}

void SocketIOSession::disconnect() {
    // While still connecting there is no handshake yet, so there is nothing to leave. The packet
    // has to be written before stop() asks for the close.
    if (_state == State::Joining || _state == State::Joined) {
        _output.write(encodeSocketIODisconnect(_nsp));
    }
    stop();
}

void SocketIOSession::closeForGood(std::string reason) {
    if (_state == State::Closed) {
        return;
    }
    // Read first because stop() resets _leaveBy. An owner that asked to leave is not told of the
    // close.
    const bool left = leaving();
    stop();
    if (!left) {
        _output.closed(std::move(reason));
    }
}

void SocketIOSession::stop() {
    // Taken before the state changes, since it decides whether there is a connection to close.
    const bool connected = isConnected(_state);
    _state = State::Closed;
    // Whatever is still queued is given up and counted as settled, so the totals catch up with the
    // emits taken: 3 taken and 1 acknowledged goes from 1 to 3.
    _settled += _emits.size();
    _settledBytes += _queuedBytes;
    _emits.clear();
    _inFlight = 0;
    _queuedBytes = 0;
    _attemptDeadline = _retryAt = _healthyAt = _leaveBy = Clock::time_point::max();
    if (connected) {
        _output.closeConnection();
    }
}

} // namespace platform
