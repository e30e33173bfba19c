#include "platform/net/socketio/BeastSocketIOClient.h"

#include "platform/net/NetworkLoop.h"

#include "platform/net/socketio/SocketIOPacket.h"
#include "platform/net/socketio/SocketIOUrl.h"
#include "platform/net/socketio/WebSocketConnection.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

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

    // What the worker hands over: the join, an event (its name and data), an error or the
    // channel's end (its reason).
    struct Delivery {
        enum class Kind { Joined, Rejoined, Event, Error, Closed };
        Kind kind;
        std::string name;
        std::string text;
    };

    // Deliveries waiting for the main thread. The worker fills it and posts one closure for
    // whatever piles up before the main thread drains it.
    std::mutex inboxMutex;
    std::vector<Delivery> inbox;
    bool drainPosted = false;
    // An emptied batch, kept for its room: in a steady flow the three lists go round.
    std::vector<Delivery> spare;

    void drain() {
        std::vector<Delivery> batch = std::move(spare);
        {
            std::lock_guard lock(inboxMutex);
            batch.swap(inbox);
            drainPosted = false;
        }
        for (const Delivery& delivery : batch) {
            if (closed) {
                break;
            }
            run(delivery);
        }
        batch.clear();
        spare = std::move(batch);
    }

    void run(const Delivery& delivery) {
        switch (delivery.kind) {
        case Delivery::Kind::Joined:
        case Delivery::Kind::Rejoined:
            if (delegate != nullptr) {
                delegate->onConnect(*owner);
            }
            raise("connect", "");
            if (delivery.kind == Delivery::Kind::Rejoined) {
                raise("reconnect", "");
            }
            return;
        case Delivery::Kind::Event:
            if (delegate != nullptr && delivery.name == "message") {
                delegate->onMessage(*owner, delivery.text);
            }
            return raise(delivery.name, delivery.text);
        case Delivery::Kind::Error:
            if (delegate != nullptr) {
                delegate->onError(*owner, delivery.text);
            }
            return;
        case Delivery::Kind::Closed:
            if (delegate != nullptr) {
                delegate->onClose(*owner);
            }
            raise("disconnect", delivery.text);
            closed = true;
            return;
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

// The worker side: owns the io_context and its thread, the connection and the session;
// everything below start() runs there. It moves bytes and time into the session and carries out
// what the session asks.
class BeastSocketIOClient::Session final : public SocketIOSessionOutput,
                                           public std::enable_shared_from_this<Session> {
    // A callback that may outlive the session: on the loop it does nothing once the session is
    // gone (the worker's thread is joined before the session goes, so there it needs no check).
    // On the loop, what it leaves to deliver goes out once it returns. (Defined first: its
    // return type is deduced.)
    template <class F> auto guarded(F f) {
        return
            [weak = weak_from_this(), onLoop = _onLoop, f = std::move(f)](auto&&... args) mutable {
                if (!onLoop) {
                    return f(std::forward<decltype(args)>(args)...);
                }
                const std::shared_ptr<Session> self = weak.lock();
                if (self) {
                    f(std::forward<decltype(args)>(args)...);
                    self->handOver();
                }
            };
    }

public:
    // On `loop` (the main thread's), or on a worker thread of its own when null.
    Session(SocketIOUrl url, SocketIOOptions options, PostToMain postToMain,
            std::shared_ptr<MainSide> main, NetworkLoop* loop)
        : _ownIo(loop ? nullptr : std::make_unique<net::io_context>()),
          _io(loop ? loop->context() : *_ownIo), _loop(loop), _onLoop(loop != nullptr), _timer(_io),
          _closeGuard(_io), _keeper(_io), _url(std::move(url)), _options(options),
          _postToMain(std::move(postToMain)), _main(std::move(main)),
          _protocol(_url.nsp, std::move(options), *this, channelId(), std::random_device{}()) {
        if (!_onLoop) {
            _work.emplace(net::make_work_guard(_io));
            _thread = std::thread([this] { run(); });
        }
    }

    // After construction: the first attempt.
    void begin() {
        net::post(_io, guarded([this] { start(); }));
    }

    ~Session() {
        if (_onLoop) {
            return;
        }
        net::post(_io, [this] { leave(); });
        _work.reset();
        _thread.join();
    }

    // On the loop: leaves at once (the client goes away); the session already took every emit.
    // Until the leave and the close are over, the keeper's wait holds the session; later
    // callbacks find it gone.
    void leaveNow() {
        leave();
        if (!done()) {
            _keeper.expires_at(Clock::time_point::max());
            _keeper.async_wait([self = shared_from_this()](const boost::system::error_code&) {});
        }
    }

    // Called on the main thread with a checked payload. On the loop the session takes it at once
    // (never from inside one of its own calls: deliveries always go through the queue), and it
    // leaves now; otherwise one worker task takes whatever piled up.
    void emit(std::string payload) {
        if (_onLoop) {
            _protocol.emit(std::move(payload));
            settle();
            handOver();
            return;
        }
        bool post = false;
        {
            std::lock_guard lock(_outboxMutex);
            _outbox.push_back(std::move(payload));
            post = !std::exchange(_outboxPosted, true);
        }
        if (post) {
            net::post(_io, guarded([this] { drainOutbox(); }));
        }
    }

    void disconnect() {
        net::post(_io, guarded([this] { leave(); }));
    }

    bool onLoop() const { return _onLoop; }

    // What the session has settled so far (acknowledged or given up), read on the main thread.
    std::uint64_t settled() const { return _settled.load(std::memory_order_acquire); }
    std::uint64_t settledBytes() const { return _settledBytes.load(std::memory_order_acquire); }

private:
    // A random name for this channel, sent with each join.
    static std::string channelId() {
        std::random_device device;
        char text[17];
        std::snprintf(text, sizeof text, "%08x%08x", device(), device());
        return text;
    }

    // Sleeps in the reactor until there is work, then takes everything that is ready without
    // blocking again; what is to be delivered goes to the main thread in one go after that.
    void run() {
        while (_io.run_one() != 0) {
            _io.poll();
            handOver();
        }
    }

    void deliver(MainSide::Delivery::Kind kind, std::string name = {}, std::string text = {}) {
        _outgoing.push_back({kind, std::move(name), std::move(text)});
    }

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
        for (std::string& payload : batch) {
            _protocol.emit(std::move(payload));
        }
        settle();
    }

    void start() {
        if (_url.secure && !_tls && !makeTlsContext()) {
            return;
        }
        _protocol.start(Clock::now());
        settle();
    }

    void leave() {
        _protocol.leave(Clock::now());
        settle();
    }

    // Left, and the connection's goodbye over.
    bool done() const { return _protocol.state() == SocketIOSession::State::Closed && !_closing; }

    void letGoWhenDone() {
        if (done()) {
            _keeper.cancel();
        }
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
                _protocol.closeForGood("cannot read the extra certificate file: " + ec.message());
                return false;
            }
        }
        tls->set_verify_mode(net::ssl::verify_peer);
        _tls = std::move(tls);
        return true;
    }

    // After the session acted on its own (not on a frame: the connection sends what those
    // asked for once all that arrived with them is handled): what it wrote leaves in one go.
    void settle() {
        if (_connection) {
            _connection->flush();
        }
        rearm();
    }

    // One timer serves every deadline of the session. It is moved earlier when a deadline comes
    // nearer; one that moved later is found when the timer fires early and arms it again.
    void rearm() {
        letGoWhenDone();
        _settledBytes.store(_protocol.settledBytes(), std::memory_order_release);
        _settled.store(_protocol.settled(), std::memory_order_release);
        const Clock::time_point deadline = _protocol.nextDeadline();
        if (deadline == Clock::time_point::max()) {
            if (_armedFor != Clock::time_point::max()) {
                _timer.cancel();
                _armedFor = Clock::time_point::max();
            }
            return;
        }
        if (deadline >= _armedFor) {
            return;
        }
        _armedFor = deadline;
        _timer.expires_at(deadline);
        _timer.async_wait(guarded([this](const boost::system::error_code& ec) {
            if (ec) {
                return;
            }
            _armedFor = Clock::time_point::max();
            _protocol.onTimer(Clock::now());
            settle();
        }));
    }

    // SocketIOSessionOutput
    void openConnection() override {
        WebSocketConnection::Handlers handlers;
        handlers.received = guarded([this](std::string_view frame, bool binary) {
            _protocol.onFrame(frame, binary, Clock::now());
            rearm();
        });
        handlers.failed = guarded([this](const std::string& reason) {
            _connection.reset();
            _protocol.onConnectionLost(reason, Clock::now());
            rearm();
        });
        _connection = makeWebSocketConnection(_io, _tls, _url, std::move(handlers), _loop);
        _connection->open(_options.connectTimeout, _options.maxFrameBytes);
    }

    void write(std::string frame) override {
        if (_connection) {
            _connection->write(std::move(frame));
        }
    }

    void setIdleTimeout(std::chrono::milliseconds timeout) override {
        if (_connection) {
            _connection->setIdleTimeout(timeout);
        }
    }

    void dropConnection() override {
        if (_connection) {
            _connection->abandon();
            _connection.reset();
        }
    }

    void closeConnection() override {
        if (!_connection) {
            return;
        }
        std::weak_ptr<WebSocketConnection> closing = _connection;
        _closing = true;
        _closeGuard.expires_after(kCloseGrace);
        _closeGuard.async_wait(guarded([this, closing](const boost::system::error_code& ec) {
            if (auto connection = closing.lock(); !ec && connection) {
                connection->abandon();
            }
        }));
        _connection->closeAfterWrites(guarded([this] {
            _closing = false;
            _closeGuard.cancel();
            letGoWhenDone();
        }));
        _connection.reset();
    }

    void joined(bool again) override {
        deliver(again ? MainSide::Delivery::Kind::Rejoined : MainSide::Delivery::Kind::Joined);
    }

    void event(std::string name, std::string data) override {
        deliver(MainSide::Delivery::Kind::Event, std::move(name), std::move(data));
    }

    void error(std::string text) override {
        deliver(MainSide::Delivery::Kind::Error, {}, std::move(text));
    }

    void closed(std::string reason) override {
        deliver(MainSide::Delivery::Kind::Closed, {}, std::move(reason));
    }

    std::unique_ptr<net::io_context> _ownIo;
    net::io_context& _io;
    NetworkLoop* _loop;
    bool _onLoop;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> _work;
    net::steady_timer _timer;
    net::steady_timer _closeGuard;
    net::steady_timer _keeper;
    // A closed connection is still saying goodbye.
    bool _closing = false;
    Clock::time_point _armedFor = Clock::time_point::max();
    std::thread _thread;

    SocketIOUrl _url;
    SocketIOOptions _options;
    PostToMain _postToMain;
    std::shared_ptr<MainSide> _main;
    std::shared_ptr<net::ssl::context> _tls;
    std::shared_ptr<WebSocketConnection> _connection;
    SocketIOSession _protocol;

    // Deliveries made since the last hand-over; worker thread only.
    std::vector<MainSide::Delivery> _outgoing;

    std::atomic<std::uint64_t> _settled{0};
    std::atomic<std::uint64_t> _settledBytes{0};

    std::mutex _outboxMutex;
    std::vector<std::string> _outbox;
    bool _outboxPosted = false;
};

std::unique_ptr<BeastSocketIOClient> BeastSocketIOClient::connect(const std::string& url,
                                                                  SocketIODelegate* delegate,
                                                                  PostToMain postToMain,
                                                                  SocketIOOptions options) {
    return open(url, delegate, std::move(postToMain), std::move(options), nullptr);
}

std::unique_ptr<BeastSocketIOClient> BeastSocketIOClient::connect(const std::string& url,
                                                                  SocketIODelegate* delegate,
                                                                  NetworkLoop& loop,
                                                                  SocketIOOptions options) {
    return open(url, delegate, loop.deliveries(), std::move(options), &loop);
}

std::unique_ptr<BeastSocketIOClient>
BeastSocketIOClient::open(const std::string& url, SocketIODelegate* delegate, PostToMain postToMain,
                          SocketIOOptions options, NetworkLoop* loop) {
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
    client->_postToMain = postToMain;
    client->_maxQueued = options.maxQueued;
    client->_maxQueuedBytes = options.maxQueuedBytes;
    client->_session = std::make_shared<Session>(std::move(parsed), std::move(options),
                                                 std::move(postToMain), client->_main, loop);
    client->_session->begin();
    return client;
}

BeastSocketIOClient::~BeastSocketIOClient() {
    _main->closed = true;
    if (_session && _session->onLoop()) {
        _session->leaveNow();
    }
    _session.reset();
}

bool BeastSocketIOClient::emit(const std::string& event, const std::string& json) {
    if (!_session || _main->closed) {
        return false;
    }
    std::string payload;
    std::string error;
    if (!encodeSocketIOEventPayload(event, json, payload, &error)) {
        refuse("cannot emit \"" + event + "\": " + error);
        return false;
    }
    // The session settles emits later than they are counted here, so this count is never below
    // its own: what passes here the session takes.
    const std::uint64_t waiting = _emitted - _session->settled();
    const std::uint64_t waitingBytes = _emittedBytes - _session->settledBytes();
    if (waiting >= _maxQueued || waitingBytes + payload.size() > _maxQueuedBytes) {
        refuse("refused an emit of \"" + event + "\": " + std::to_string(waiting) + " emits of " +
               std::to_string(waitingBytes) +
               " bytes wait for acknowledgement, the most the queue holds");
        return false;
    }
    ++_emitted;
    _emittedBytes += payload.size();
    _session->emit(std::move(payload));
    return true;
}

void BeastSocketIOClient::refuse(std::string error) {
    _postToMain([main = _main, error = std::move(error)] {
        if (main->open() && main->delegate != nullptr) {
            main->delegate->onError(*main->owner, error);
        }
    });
}

std::uint64_t BeastSocketIOClient::waitingForAcknowledgement() const {
    return _session ? _emitted - _session->settled() : 0;
}

bool BeastSocketIOClient::send(const std::string& json) {
    return emit("message", json);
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
