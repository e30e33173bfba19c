#include "platform/net/socketio/BeastSocketIOClient.h"

#include "engine/base/JsonRead.h"
#include "platform/net/socketio/ReconnectBackoff.h"
#include "platform/net/socketio/SocketIOPacket.h"
#include "platform/net/socketio/SocketIOUrl.h"
#include "platform/net/socketio/WebSocketConnection.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// Event names the server never sends as events; a packet using one is ignored.
bool isReservedEvent(const std::string& name) {
    return name == "connect" || name == "connect_error" || name == "disconnect" ||
           name == "disconnecting" || name == "reconnect";
}

// How long the worker keeps polling after activity before it sleeps.
constexpr std::chrono::microseconds kBusyPoll{200};

// Time allowed for the close handshake when leaving.
constexpr std::chrono::milliseconds kCloseGrace{500};

} // namespace

// What the main thread owns: the delegate, the handlers, and whether anything may still be
// delivered. Closures posted by the worker hold it, never the client.
struct BeastSocketIOClient::MainSide {
    BeastSocketIOClient* owner = nullptr;
    SocketIODelegate* delegate = nullptr;
    std::unordered_map<std::string, EventHandler> handlers;
    bool closed = false;

    // False once the client went away or was disconnected, possibly by the previous callback.
    bool open() const { return !closed; }

    using Delivery = std::function<void(MainSide&)>;

    // Deliveries waiting for the main thread. The worker fills it and posts one closure for
    // whatever piles up before the main thread drains it.
    std::mutex inboxMutex;
    std::vector<Delivery> inbox;
    bool drainPosted = false;

    void drain() {
        std::vector<Delivery> batch;
        {
            std::lock_guard lock(inboxMutex);
            batch.swap(inbox);
            drainPosted = false;
        }
        for (Delivery& delivery : batch) {
            if (closed) {
                return;
            }
            delivery(*this);
        }
    }

    void raise(const std::string& event, const std::string& data) {
        if (closed) {
            return;
        }
        auto found = handlers.find(event);
        if (found == handlers.end() || !found->second) {
            return;
        }
        EventHandler handler = found->second;
        handler(*owner, data);
    }
};

// The worker side: owns the io_context and its thread; everything below start() runs there.
class BeastSocketIOClient::Session {
public:
    Session(SocketIOUrl url, SocketIOOptions options, PostToMain postToMain,
            std::shared_ptr<MainSide> main)
        : _work(net::make_work_guard(_io)), _attemptTimer(_io), _heartbeat(_io), _retryTimer(_io),
          _closeGuard(_io), _url(std::move(url)), _options(std::move(options)),
          _postToMain(std::move(postToMain)), _main(std::move(main)),
          _random(std::random_device{}()) {
        _backoff.minimum = _options.reconnectDelayMin;
        _backoff.maximum = _options.reconnectDelayMax;
        _thread = std::thread([this] { run(); });
        net::post(_io, [this] { start(); });
    }

    ~Session() {
        net::post(_io, [this] { leave(); });
        _work.reset();
        _thread.join();
    }

    // Called on the main thread; one worker task takes whatever piled up.
    void emit(std::string frame) {
        bool post = false;
        {
            std::lock_guard lock(_outboxMutex);
            _outbox.push_back(std::move(frame));
            post = !std::exchange(_outboxPosted, true);
        }
        if (post) {
            net::post(_io, [this] { drainOutbox(); });
        }
    }

    void disconnect() {
        net::post(_io, [this] { leave(); });
    }

private:
    enum class State { Connecting, Joining, Joined, Waiting, Closed };

    // Blocks for work; after each piece keeps polling for a short while, so that a reply or
    // an emit that follows closely is taken up without the cost of waking the thread. What
    // is to be delivered goes to the main thread whenever no more work is ready, in one go.
    void run() {
        for (;;) {
            if (_io.run_one() == 0) {
                return;
            }
            auto until = Clock::now() + kBusyPoll;
            for (;;) {
                if (_io.poll_one() != 0) {
                    until = Clock::now() + kBusyPoll;
                    continue;
                }
                handOver();
                if (_io.stopped() || Clock::now() >= until) {
                    break;
                }
            }
        }
    }

    void deliver(MainSide::Delivery delivery) { _outgoing.push_back(std::move(delivery)); }

    void handOver() {
        if (_outgoing.empty()) {
            return;
        }
        bool post = false;
        {
            std::lock_guard lock(_main->inboxMutex);
            if (_main->inbox.empty()) {
                _main->inbox.swap(_outgoing);
            } else {
                std::move(_outgoing.begin(), _outgoing.end(), std::back_inserter(_main->inbox));
                _outgoing.clear();
            }
            post = !std::exchange(_main->drainPosted, true);
        }
        if (post) {
            _postToMain([main = _main] { main->drain(); });
        }
    }

    void drainOutbox() {
        std::vector<std::string> batch;
        {
            std::lock_guard lock(_outboxMutex);
            batch.swap(_outbox);
            _outboxPosted = false;
        }
        for (std::string& frame : batch) {
            emitFrame(std::move(frame));
        }
    }

    void reportError(std::string text) {
        deliver([text = std::move(text)](MainSide& main) {
            if (main.delegate != nullptr) {
                main.delegate->onError(*main.owner, text);
            }
        });
    }

    void start() {
        if (_state == State::Closed) {
            return;
        }
        if (_url.secure && !_tls && !makeTlsContext()) {
            return;
        }
        _state = State::Connecting;
        WebSocketConnection::Handlers handlers;
        handlers.received = [this](std::string_view frame, bool binary) {
            onFrame(frame, binary);
        };
        handlers.failed = [this](const std::string& reason) {
            lost(reason);
        };
        _connection = makeWebSocketConnection(_io, _tls, _url, std::move(handlers));
        _connection->open(_options.connectTimeout);
        _attemptTimer.expires_after(_options.connectTimeout);
        _attemptTimer.async_wait([this](const boost::system::error_code& ec) {
            if (!ec && (_state == State::Connecting || _state == State::Joining)) {
                lost("timed out before joining the namespace");
            }
        });
    }

    bool makeTlsContext() {
        auto tls = std::make_shared<net::ssl::context>(net::ssl::context::tls_client);
        boost::system::error_code ec;
        tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                             net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                             net::ssl::context::no_tlsv1_1,
                         ec);
        tls->set_default_verify_paths(ec);
        if (!_options.extraCaFile.empty()) {
            tls->load_verify_file(_options.extraCaFile, ec);
            if (ec) {
                closeForGood("cannot read the extra certificate file: " + ec.message());
                return false;
            }
        }
        tls->set_verify_mode(net::ssl::verify_peer);
        _tls = std::move(tls);
        return true;
    }

    void onFrame(std::string_view frame, bool binary) {
        _lastFrame = Clock::now();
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
            return onHandshake(frame.substr(1));
        case '1':
            return lost("closed by the server");
        case '2': {
            std::string pong(frame);
            pong[0] = '3';
            _connection->write(std::move(pong));
            return;
        }
        case '4':
            return onPacket(frame.substr(1));
        default:
            // Pong, noop and upgrade packets need nothing.
            return;
        }
    }

    void onHandshake(std::string_view text) {
        if (_state != State::Connecting) {
            return;
        }
        rapidjson::Document open;
        if (!engine::json::parse(open, text, "Engine.IO handshake") || !open.IsObject() ||
            !open.HasMember("pingInterval") || !open["pingInterval"].IsUint() ||
            !open.HasMember("pingTimeout") || !open["pingTimeout"].IsUint()) {
            return lost("bad Engine.IO handshake");
        }
        _silenceLimit = std::chrono::milliseconds(open["pingInterval"].GetUint()) +
                        std::chrono::milliseconds(open["pingTimeout"].GetUint());
        _maxPayload = 0;
        if (open.HasMember("maxPayload") && open["maxPayload"].IsUint64()) {
            _maxPayload = open["maxPayload"].GetUint64();
        }
        _state = State::Joining;
        watchHeartbeat(_silenceLimit);
        _connection->write(encodeSocketIOConnect(_url.nsp));
    }

    void onPacket(std::string_view text) {
        SocketIOPacket packet;
        std::string error;
        if (!SocketIOPacket::decode(text, packet, &error)) {
            return reportError("dropped a packet: " + error);
        }
        if (packet.nsp != _url.nsp) {
            return;
        }
        switch (packet.type) {
        case SocketIOPacket::Type::Connect:
            return onJoined();
        case SocketIOPacket::Type::Disconnect:
            return closeForGood("io server disconnect");
        case SocketIOPacket::Type::Event:
            return onEvent(packet);
        case SocketIOPacket::Type::Ack:
            return;
        case SocketIOPacket::Type::ConnectError:
            return onRefused(packet.payload);
        case SocketIOPacket::Type::BinaryEvent:
        case SocketIOPacket::Type::BinaryAck:
            _binaryToSkip = packet.attachments;
            return reportError("dropped a binary packet: not supported");
        }
    }

    void onJoined() {
        if (_state != State::Joining) {
            return;
        }
        _state = State::Joined;
        _attemptTimer.cancel();
        _attempt = 0;
        const bool again = _everJoined;
        _everJoined = true;
        while (!_pending.empty()) {
            sendChecked(std::move(_pending.front()));
            _pending.pop_front();
        }
        deliver([again](MainSide& main) {
            if (main.delegate != nullptr) {
                main.delegate->onConnect(*main.owner);
            }
            main.raise("connect", "");
            if (again) {
                main.raise("reconnect", "");
            }
        });
    }

    void onEvent(const SocketIOPacket& packet) {
        SocketIOEventArguments event;
        std::string error;
        if (!parseSocketIOEvent(packet.payload, event, &error)) {
            return reportError("dropped an event: " + error);
        }
        if (packet.ackId >= 0) {
            _connection->write(encodeSocketIOAck(_url.nsp, packet.ackId));
        }
        if (isReservedEvent(event.name)) {
            return;
        }
        deliver([name = std::move(event.name), data = std::string(event.first)](MainSide& main) {
            if (name == "message" && main.delegate != nullptr) {
                main.delegate->onMessage(*main.owner, data);
            }
            main.raise(name, data);
        });
    }

    void onRefused(std::string_view payload) {
        std::string reason(payload);
        rapidjson::Document details;
        if (engine::json::parseQuietly(details, payload) && details.IsObject() &&
            details.HasMember("message") && details["message"].IsString()) {
            reason = details["message"].GetString();
        }
        reportError("the server refused the namespace: " + reason);
        closeForGood("namespace refused");
    }

    void emitFrame(std::string frame) {
        if (_state == State::Joined) {
            sendChecked(std::move(frame));
        } else if (_state != State::Closed) {
            _pending.push_back(std::move(frame));
        }
    }

    void sendChecked(std::string frame) {
        if (_maxPayload != 0 && frame.size() > _maxPayload) {
            return reportError("dropped an emit larger than the server accepts");
        }
        _connection->write(std::move(frame));
    }

    // Waits for the server's heartbeat: any frame within ping interval plus ping timeout.
    void watchHeartbeat(Clock::duration wait) {
        _heartbeat.expires_after(wait);
        _heartbeat.async_wait([this](const boost::system::error_code& ec) {
            if (ec || (_state != State::Joining && _state != State::Joined)) {
                return;
            }
            const Clock::duration silent = Clock::now() - _lastFrame;
            if (silent >= _silenceLimit) {
                return lost("no heartbeat from the server");
            }
            watchHeartbeat(_silenceLimit - silent);
        });
    }

    // The connection is gone: try again after a while.
    void lost(const std::string& reason) {
        if (_state == State::Closed || _state == State::Waiting) {
            return;
        }
        _attemptTimer.cancel();
        _heartbeat.cancel();
        if (_connection) {
            _connection->abandon();
            _connection.reset();
        }
        _state = State::Waiting;
        _binaryToSkip = 0;
        reportError(reason + "; reconnecting");
        const auto delay =
            _backoff.delay(_attempt++, std::uniform_real_distribution<double>(0.0, 1.0)(_random));
        _retryTimer.expires_after(delay);
        _retryTimer.async_wait([this](const boost::system::error_code& ec) {
            if (!ec && _state == State::Waiting) {
                start();
            }
        });
    }

    // The channel ends: no reconnection; the main side hears of it.
    void closeForGood(std::string reason) {
        if (_state == State::Closed) {
            return;
        }
        stop();
        deliver([reason = std::move(reason)](MainSide& main) {
            if (main.delegate != nullptr) {
                main.delegate->onClose(*main.owner);
            }
            main.raise("disconnect", reason);
            main.closed = true;
        });
    }

    // The caller leaves: the server hears of it, nobody else does.
    void leave() {
        if (_state == State::Closed) {
            return;
        }
        if (_connection && (_state == State::Joining || _state == State::Joined)) {
            _connection->write(encodeSocketIODisconnect(_url.nsp));
        }
        stop();
    }

    void stop() {
        _state = State::Closed;
        _pending.clear();
        _attemptTimer.cancel();
        _heartbeat.cancel();
        _retryTimer.cancel();
        if (!_connection) {
            return;
        }
        std::weak_ptr<WebSocketConnection> closing = _connection;
        _closeGuard.expires_after(kCloseGrace);
        _closeGuard.async_wait([closing](const boost::system::error_code& ec) {
            if (auto connection = closing.lock(); !ec && connection) {
                connection->abandon();
            }
        });
        _connection->closeAfterWrites([this] { _closeGuard.cancel(); });
        _connection.reset();
    }

    net::io_context _io;
    net::executor_work_guard<net::io_context::executor_type> _work;
    net::steady_timer _attemptTimer;
    net::steady_timer _heartbeat;
    net::steady_timer _retryTimer;
    net::steady_timer _closeGuard;
    std::thread _thread;

    SocketIOUrl _url;
    SocketIOOptions _options;
    PostToMain _postToMain;
    std::shared_ptr<MainSide> _main;
    std::shared_ptr<net::ssl::context> _tls;
    std::shared_ptr<WebSocketConnection> _connection;

    // Deliveries made since the last hand-over; worker thread only.
    std::vector<MainSide::Delivery> _outgoing;

    std::mutex _outboxMutex;
    std::vector<std::string> _outbox;
    bool _outboxPosted = false;

    State _state = State::Connecting;
    std::deque<std::string> _pending;
    Clock::time_point _lastFrame;
    Clock::duration _silenceLimit{};
    std::uint64_t _maxPayload = 0;
    int _binaryToSkip = 0;
    int _attempt = 0;
    bool _everJoined = false;
    ReconnectBackoff _backoff;
    std::mt19937 _random;
};

std::unique_ptr<BeastSocketIOClient> BeastSocketIOClient::connect(const std::string& url,
                                                                  SocketIODelegate* delegate,
                                                                  PostToMain postToMain,
                                                                  SocketIOOptions options) {
    std::unique_ptr<BeastSocketIOClient> client(new BeastSocketIOClient);
    client->_main = std::make_shared<MainSide>();
    client->_main->owner = client.get();
    client->_main->delegate = delegate;

    SocketIOUrl parsed;
    std::string error;
    if (!SocketIOUrl::parse(url, parsed, &error)) {
        postToMain([main = client->_main, error] {
            if (main->open() && main->delegate != nullptr) {
                main->delegate->onError(*main->owner, "cannot use the URL: " + error);
            }
        });
        return client;
    }
    client->_nsp = parsed.nsp;
    client->_postToMain = postToMain;
    client->_session = std::make_unique<Session>(std::move(parsed), std::move(options),
                                                 std::move(postToMain), client->_main);
    return client;
}

BeastSocketIOClient::~BeastSocketIOClient() {
    _main->closed = true;
    _session.reset();
}

void BeastSocketIOClient::emit(const std::string& event, const std::string& json) {
    if (!_session || _main->closed) {
        return;
    }
    std::string frame;
    std::string error;
    if (!encodeSocketIOEvent(_nsp, event, json, frame, &error)) {
        _postToMain([main = _main, error = "cannot emit \"" + event + "\": " + error] {
            if (main->open() && main->delegate != nullptr) {
                main->delegate->onError(*main->owner, error);
            }
        });
        return;
    }
    _session->emit(std::move(frame));
}

void BeastSocketIOClient::send(const std::string& json) {
    emit("message", json);
}

void BeastSocketIOClient::on(const std::string& event, EventHandler handler) {
    if (handler) {
        _main->handlers[event] = std::move(handler);
    } else {
        _main->handlers.erase(event);
    }
}

void BeastSocketIOClient::disconnect() {
    if (_main->closed) {
        return;
    }
    _main->closed = true;
    if (_session) {
        _session->disconnect();
    }
}

} // namespace platform
