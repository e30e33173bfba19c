/*
 * Carries a client WebSocket over plain TCP or TLS on Boost.Asio. Opening is a chain of
 * asynchronous steps: resolve, connect, TLS handshake where needed, HTTP upgrade. After that a
 * cycle repeats: bytes read go into the frame reader, its events go to the handlers, and the
 * frames those queue are flushed before the next read. One timer serves first the limits on
 * opening, then the idle watch. Pending callbacks hold a shared pointer to the connection, and
 * shutDown, where failing, closing and abandoning all end, sets the closed flag they check.
 */
#include "platform/net/socketio/WebSocketConnection.h"

#include "platform/net/NetworkLoop.h"
#include "platform/net/socketio/SocketIOUrl.h"
#include "platform/net/socketio/WebSocketFrames.h"
#include "platform/net/socketio/WebSocketUpgrade.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/socket.h>
#include <type_traits>
#include <utility>

namespace platform {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

using PlainSocket = tcp::socket;
using SecureSocket = net::ssl::stream<tcp::socket>;

// The normal-closure status a close frame carries.
constexpr char kNormalClosure[] = {'\x03', '\xE8'};
// What the server's answer to the upgrade may take at most.
constexpr std::size_t kUpgradeAnswerMax = 16 * 1024;

// The client's side of a WebSocket: the upgrade over HTTP, then frames read straight off the
// socket, every frame that arrived in one read handled in one go, and every frame queued
// between two flushes sent in one write.
template <class Socket>
class Connection final : public WebSocketConnection,
                         public std::enable_shared_from_this<Connection<Socket>> {
public:
    // Chosen at compile time, so the branches below compile for the socket type that has the calls
    // they use.
    static constexpr bool kSecure = std::is_same_v<Socket, SecureSocket>;

    // makeSocket is given the member _tls, not the moved-from parameter, which works because _tls
    // is declared ahead of _socket. The loop is kept for plain sockets alone, and then only if
    // readsOffTheReactor() says so; a null _loop means reads go through Asio. The reader's limit
    // of 0 is replaced in open.
    Connection(net::io_context& io, std::shared_ptr<net::ssl::context> tls, const SocketIOUrl& url,
               Handlers handlers, NetworkLoop* loop)
        : _tls(std::move(tls)), _resolver(io), _socket(makeSocket(io, _tls)), _timer(io), _url(url),
          _handlers(std::make_shared<const Handlers>(std::move(handlers))), _reader(0),
          _mask(std::random_device{}()),
          _loop(!kSecure && NetworkLoop::readsOffTheReactor() ? loop : nullptr) {}

    // The connection must already be owned by a shared_ptr, since shared_from_this is used here.
    // The limit set here covers resolving and the TCP connect together, because onResolved starts
    // no new one. The same time-out serves as the idle time-out until setIdleTimeout changes it.
    void open(std::chrono::milliseconds timeout, std::size_t maxMessageBytes) override {
        _timeout = timeout;
        _idleTimeout = timeout;
        _reader = WebSocketFrameReader(maxMessageBytes);
        limitStep("cannot connect: timed out");
        _resolver.async_resolve(
            _url.host, _url.port,
            [self = this->shared_from_this()](error_code ec, tcp::resolver::results_type found) {
                self->onResolved(ec, found);
            });
    }

    // Appends to _pending and sends nothing itself; the frame leaves with the next flush. Frames
    // written before the upgrade is done wait there too. Each frame gets a fresh mask, as the
    // protocol asks of clients.
    void write(std::string frame) override {
        if (_closed || _closing) {
            return;
        }
        appendWebSocketFrame(_pending, WebSocketOpcode::Text, frame, _mask());
    }

    // Does nothing before the upgrade, after the end, or while an asynchronous write runs; in that
    // last case onWritten calls it again, so frames queued meanwhile still go out in order.
    void flush() override {
        if (!_open || _closed || _writing || _pending.empty()) {
            return;
        }
        if constexpr (!kSecure) {
            // Straight to the socket; only what it would not take waits for it.
            error_code ec;
            const std::size_t sent = _socket.write_some(net::buffer(_pending), ec);
            if (ec && ec != net::error::would_block && ec != net::error::try_again) {
                // The failure handler may drop the last other reference to this connection.
                const auto self = this->shared_from_this();
                return fail("cannot send: " + ec.message());
            }
            // If the socket took 600 of 1000 bytes, the other 400 go to the asynchronous write
            // below; after would_block nothing was sent and all 1000 do.
            _pending.erase(0, sent);
            if (_pending.empty()) {
                return;
            }
        }
        // _inFlight must stay untouched until the write completes, and _writing guarantees it by
        // holding back further flushes. It is empty before the swap, so _pending starts afresh and
        // collects the next batch.
        _writing = true;
        _inFlight.swap(_pending);
        net::async_write(
            _socket, net::buffer(_inFlight),
            [self = this->shared_from_this()](error_code ec, std::size_t) { self->onWritten(ec); });
    }

    // Letting the handlers go first means that nothing more is reported. On an open connection the
    // close frame is queued behind the frames already pending, and `finished` runs from shutDown,
    // for instance when the server's own close frame arrives. Before the upgrade is done there is
    // nobody to send a close frame to, so the connection is dropped at once.
    void closeAfterWrites(std::function<void()> finished) override {
        _handlers.reset();
        _finished = std::move(finished);
        if (!_open) {
            return abandon();
        }
        appendWebSocketFrame(_pending, WebSocketOpcode::Close,
                             std::string_view(kNormalClosure, sizeof kNormalClosure), _mask());
        // From here on write() ignores new frames, so that no data frame follows the close frame.
        _closing = true;
        flush();
    }

    // Before the upgrade the value is merely stored, and onUpgraded starts the watch with it; on
    // an open connection the watch starts over.
    void setIdleTimeout(std::chrono::milliseconds timeout) override {
        _idleTimeout = timeout;
        if (_open && !_closed) {
            watchIdle();
        }
    }

    // Ends the connection without a close frame or a failure report, as the handlers are gone
    // before shutDown runs.
    void abandon() override {
        _handlers.reset();
        shutDown();
    }

private:
    static Socket makeSocket(net::io_context& io, const std::shared_ptr<net::ssl::context>& tls) {
        if constexpr (kSecure) {
            return Socket(io, *tls);
        } else {
            return Socket(io);
        }
    }

    // The TCP socket itself, below TLS if there is any: connecting, socket options and closing
    // work on this layer.
    tcp::socket& lowest() {
        if constexpr (kSecure) {
            return _socket.next_layer();
        } else {
            return _socket;
        }
    }

    // One step of opening must end within the time-out, or the connection fails with `reason`.
    void limitStep(const char* reason) {
        // Re-arming the timer cancels an earlier wait, but a handler already queued as expired
        // still runs without an error. Its older step number then keeps it from failing the step
        // that follows.
        const unsigned step = ++_step;
        _timer.expires_after(_timeout);
        _timer.async_wait([self = this->shared_from_this(), step, reason](error_code ec) {
            if (!ec && step == self->_step && !self->_open) {
                self->fail(reason);
            }
        });
    }

    void onResolved(error_code ec, const tcp::resolver::results_type& found) {
        // Cancelled operations still call their handlers, hence this check at the start of each
        // one.
        if (_closed) {
            return;
        }
        if (ec) {
            return fail("cannot resolve the host: " + ec.message());
        }
        net::async_connect(lowest(), found,
                           [self = this->shared_from_this()](error_code ec, const tcp::endpoint&) {
                               self->onConnected(ec);
                           });
    }

    void onConnected(error_code ec) {
        if (_closed) {
            return;
        }
        if (ec) {
            return fail("cannot connect: " + ec.message());
        }
        // no_delay sends small frames without waiting to fill a segment. Non-blocking mode is what
        // lets the direct write in flush return would_block instead of stalling the thread.
        lowest().set_option(tcp::no_delay(true), ec);
        lowest().non_blocking(true, ec);
        if constexpr (kSecure) {
            error_code notIp;
            // Server name indication takes host names, not addresses, so it is set only when the
            // host does not parse as an IP address.
            net::ip::make_address(_url.host, notIp);
            if (notIp && !SSL_set_tlsext_host_name(_socket.native_handle(), _url.host.c_str())) {
                return fail("cannot set the TLS server name");
            }
            // The handshake fails unless the certificate chain verifies and the certificate
            // matches the URL's host.
            _socket.set_verify_mode(net::ssl::verify_peer);
            _socket.set_verify_callback(net::ssl::host_name_verification(_url.host));
            // A new step, so the TLS handshake gets the full time-out however long connecting
            // took.
            limitStep("TLS handshake failed: timed out");
            _socket.async_handshake(
                net::ssl::stream_base::client, [self = this->shared_from_this()](error_code ec) {
                    if (self->_closed) {
                        return;
                    }
                    if (ec) {
                        return self->fail("TLS handshake failed: " + ec.message());
                    }
                    self->upgrade();
                });
        } else {
            upgrade();
        }
    }

    // Sends the HTTP upgrade request with a random key. The key is kept in _key because the
    // server's answer is checked against it in onUpgraded.
    void upgrade() {
        std::array<std::uint8_t, 16> random;
        for (std::uint8_t& byte : random) {
            byte = static_cast<std::uint8_t>(_mask());
        }
        _key = makeWebSocketKey(random);
        // The request needs a buffer that outlives this call. _inFlight is free for it, since
        // flush does nothing until _open is set.
        _inFlight = webSocketUpgradeRequest(_url.hostField, _url.target, _key);
        limitStep("WebSocket handshake failed: timed out");
        net::async_write(_socket, net::buffer(_inFlight),
                         [self = this->shared_from_this()](error_code ec, std::size_t) {
                             if (self->_closed) {
                                 return;
                             }
                             if (ec) {
                                 return self->fail("WebSocket handshake failed: " + ec.message());
                             }
                             self->readUpgradeAnswer();
                         });
    }

    void readUpgradeAnswer() {
        _inFlight.clear();
        _answer = std::make_unique<Answer>();
        _answer->parser.header_limit(kUpgradeAnswerMax);
        // The parser is told to expect no body: what follows the header is WebSocket data and has
        // to stay in the buffer.
        _answer->parser.skip(true);
        http::async_read_header(_socket, _answer->buffer, _answer->parser,
                                [self = this->shared_from_this()](error_code ec, std::size_t) {
                                    self->onUpgraded(ec);
                                });
    }

    // Checks the server's answer, then turns the connection from HTTP to frames. Control ends in
    // handleFrames even if no frame came early, because that also flushes what was queued so far
    // and starts the reading.
    void onUpgraded(error_code ec) {
        if (_closed) {
            return;
        }
        if (ec) {
            return fail("WebSocket handshake failed: " + ec.message());
        }
        const auto& answer = _answer->parser.get();
        const auto field = [&answer](http::field name) {
            const auto value = answer[name];
            return std::string_view(value.data(), value.size());
        };
        const std::string refusal = webSocketUpgradeRefusal(
            {answer.result_int(), field(http::field::upgrade), field(http::field::connection),
             field(http::field::sec_websocket_accept)},
            _key);
        if (!refusal.empty()) {
            return fail("WebSocket handshake failed: " + refusal);
        }
        // Frames the server sent right behind its answer.
        const auto early = _answer->buffer.cdata();
        // Reading the header may take more bytes off the socket than the header itself. They have
        // to be copied before _answer, which owns them, is released, or the first frames would be
        // lost.
        std::memcpy(_reader.space(early.size()), early.data(), early.size());
        _reader.commit(early.size());
        _answer.reset();
        _open = true;
        // Besides starting the watch, this moves _step on, so the time limit of the handshake no
        // longer applies.
        watchIdle();
        if (const auto handlers = _handlers; handlers && handlers->opened) {
            handlers->opened();
        }
        // The opened handler may have closed or abandoned the connection.
        if (_closed) {
            return;
        }
        handleFrames();
    }

    // On a loop, the loop's readers' pass reads the socket after every wait; otherwise one read
    // handler at a time.
    void readNext() {
        if (_loop) {
            // Called after each batch of frames, but the reader is registered once; its id stays
            // nonzero until shutDown removes it. The callback holds the connection.
            if (_readerId == 0) {
                _readerId =
                    _loop->addReader([self = this->shared_from_this()] { return self->readNow(); });
            }
            return;
        }
        char* space = _reader.space(0);
        _socket.async_read_some(net::buffer(space, _reader.spaceSize()),
                                [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                    self->onRead(ec, n);
                                });
    }

    // Expects the bytes to be in the reader's space already and commits them there. Once a close
    // frame was queued, a read error counts as the end of the closing and not as a failure.
    void onRead(error_code ec, std::size_t bytes) {
        if (_closed) {
            return;
        }
        if (ec) {
            if (_closing) {
                return shutDown();
            }
            return fail("connection lost: " + ec.message());
        }
        _reader.commit(bytes);
        _heard = true;
        handleFrames();
    }

    // What the socket holds now, without waiting; true when it filled the room given. The bytes
    // are looked at and left in the socket until the next read: taking them at once would have
    // the kernel acknowledge them in a segment of its own, where the answer they lead to (sent
    // before the next read) carries that acknowledgement.
    bool readNow() {
        if (_closed) {
            return false;
        }
        const int fd = lowest().native_handle();
        // Removes the bytes that the previous pass peeked at and handled; left in place, they
        // would be handled twice. After a peek of 300 bytes exactly 300 must go, and another count
        // ends the connection. On Linux, MSG_TRUNC discards them from a TCP socket without
        // copying.
        if (_peeked > 0) {
            char* scratch = _reader.space(_peeked);
            const ssize_t dropped = ::recv(fd, scratch, _peeked, MSG_TRUNC | MSG_DONTWAIT);
            if (dropped != static_cast<ssize_t>(_peeked)) {
                fail("connection lost: " +
                     std::string(dropped < 0 ? std::strerror(errno) : "bytes read went missing"));
                return false;
            }
            _peeked = 0;
        }
        char* space = _reader.space(0);
        const std::size_t room = _reader.spaceSize();
        const ssize_t bytes = ::recv(fd, space, room, MSG_PEEK | MSG_DONTWAIT);
        if (bytes < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        }
        if (bytes < 0 && errno == EINTR) {
            // Looked at nothing: the next wait looks again without sleeping.
            return true;
        }
        if (bytes < 0) {
            // Passed through onRead so that a lost connection is treated alike on both ways of
            // reading.
            onRead(error_code(errno, boost::system::system_category()), 0);
            return false;
        }
        if (bytes == 0) {
            onRead(net::error::eof, 0);
            return false;
        }
        _peeked = static_cast<std::size_t>(bytes);
        onRead({}, _peeked);
        // A full buffer suggests that more is waiting: 4096 bytes in a room of 4096 returns true,
        // 100 bytes false.
        return static_cast<std::size_t>(bytes) == room;
    }

    // Everything that arrived, in order; then what the handlers queued leaves in one write.
    void handleFrames() {
        using Kind = WebSocketFrameReader::Event::Kind;
        // Checked again for each event, since a handler may close the connection between two
        // frames of one read.
        while (!_closed) {
            WebSocketFrameReader::Event event = _reader.next();
            if (event.kind == Kind::None) {
                break;
            }
            switch (event.kind) {
            case Kind::Text:
            case Kind::Binary:
                // Held: the handler may close the connection, which lets the handlers go.
                if (const auto handlers = _handlers; handlers && handlers->received) {
                    handlers->received(event.payload, event.kind == Kind::Binary);
                }
                break;
            case Kind::Ping:
                // The pong returns the ping's payload and leaves with the flush after the loop.
                // Once the close frame is queued, no further frame may follow it.
                if (!_closing) {
                    appendWebSocketFrame(_pending, WebSocketOpcode::Pong, event.payload, _mask());
                }
                break;
            case Kind::Pong:
                break;
            case Kind::Close:
                // Here the server's close frame answers the one sent by closeAfterWrites, so the
                // connection ends without a failure.
                if (_closing) {
                    return shutDown();
                }
                // The server's close is answered before the socket goes.
                appendWebSocketFrame(_pending, WebSocketOpcode::Close, event.payload.substr(0, 2),
                                     _mask());
                flush();
                return fail("closed by the server");
            case Kind::Error:
                return fail(event.error);
            case Kind::None:
                break;
            }
        }
        if (_closed) {
            return;
        }
        flush();
        // The flush may have failed and shut the connection down, in which case no read may start.
        if (!_closed) {
            readNext();
        }
    }

    void onWritten(error_code ec) {
        _writing = false;
        _inFlight.clear();
        if (_closed) {
            return;
        }
        if (ec) {
            return fail("cannot send: " + ec.message());
        }
        // Sends what was queued while this write was under way.
        flush();
    }

    // The idle watch: a ping after half the idle time-out without a byte from the server, and
    // failure after all of it. None without a time-out.
    void watchIdle() {
        _quietHalves = 0;
        _heard = false;
        // Makes waits of an earlier watch, or of an opening step, stale.
        const unsigned step = ++_step;
        if (_idleTimeout.count() > 0) {
            waitIdleTick(step);
        } else {
            _timer.cancel();
        }
    }

    void waitIdleTick(unsigned step) {
        _timer.expires_after(_idleTimeout / 2);
        _timer.async_wait([self = this->shared_from_this(), step](error_code ec) {
            if (!ec && step == self->_step) {
                self->onIdleTick(step);
            }
        });
    }

    // With an idle time-out of 20 s this runs every 10 s. On a silent connection the first tick
    // sends a ping and the second fails. A byte heard in between resets the count, so failure
    // comes 20 to 30 s after the last byte. While closing, no ping is sent but the count goes on,
    // which ends the wait for a server that does not answer the close frame.
    void onIdleTick(unsigned step) {
        if (_closed) {
            return;
        }
        if (_heard) {
            _heard = false;
            _quietHalves = 0;
        } else if (++_quietHalves >= 2) {
            return fail("no answer to keep-alive pings");
        } else if (!_closing) {
            appendWebSocketFrame(_pending, WebSocketOpcode::Ping, {}, _mask());
            flush();
        }
        waitIdleTick(step);
    }

    // Takes the handlers out before shutting down, so a failure is reported at most once and with
    // the socket already closed. After closeAfterWrites or abandon there are no handlers left and
    // the end is silent.
    void fail(const std::string& reason) {
        if (_closed) {
            return;
        }
        const auto handlers = std::move(_handlers);
        shutDown();
        if (handlers && handlers->failed) {
            handlers->failed(reason);
        }
    }

    void shutDown() {
        if (_closed) {
            return;
        }
        // Set before anything else, so that a repeated call returns at once and the handlers of
        // the operations cancelled below find it.
        _closed = true;
        if (_readerId != 0) {
            _loop->removeReader(std::exchange(_readerId, 0));
        }
        _resolver.cancel();
        _timer.cancel();
        // The socket may not be connected, or the peer may be gone already; neither matters when
        // closing.
        error_code ignored;
        lowest().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close(ignored);
        if (_finished) {
            // Moved out first, so the callback runs once and is released along with whatever it
            // holds.
            auto finished = std::move(_finished);
            finished();
        }
    }

    // The server's answer to the upgrade, while it is read.
    struct Answer {
        beast::flat_buffer buffer;
        http::response_parser<http::empty_body> parser;
    };

    // Declared before _socket, so it is built earlier and destroyed later than the stream that
    // uses it.
    std::shared_ptr<net::ssl::context> _tls;
    tcp::resolver _resolver;
    Socket _socket;
    net::steady_timer _timer;
    SocketIOUrl _url;
    // Shared with a handler running, which may let them go here.
    std::shared_ptr<const Handlers> _handlers;
    std::function<void()> _finished;
    std::chrono::milliseconds _timeout{0};
    std::chrono::milliseconds _idleTimeout{0};
    WebSocketFrameReader _reader;
    // Supplies the frame masks and the bytes of the handshake key.
    std::mt19937 _mask;
    std::string _key;
    std::unique_ptr<Answer> _answer;
    // Frames queued since the last write, and those of the write under way.
    std::string _pending;
    // Also holds the upgrade request while that is being sent.
    std::string _inFlight;
    NetworkLoop* _loop;
    // 0 while no reader is registered with the loop.
    std::uint64_t _readerId = 0;
    // Bytes handled but still in the socket (looked at by the last read).
    std::size_t _peeked = 0;
    // Which of the timer's waits counts: each new one makes the older ones stale.
    unsigned _step = 0;
    unsigned _quietHalves = 0;
    // Whether bytes arrived since the last idle tick.
    bool _heard = false;
    bool _open = false;
    bool _writing = false;
    // A close frame was queued by this side; frames are still read until the server's close or the
    // end of the connection.
    bool _closing = false;
    bool _closed = false;
};

} // namespace

// The TLS context alone decides the kind of connection: with one it is TLS, with null plain TCP.
// url.secure is not looked at here, so the caller has to pass a context that fits the URL.
std::shared_ptr<WebSocketConnection> makeWebSocketConnection(net::io_context& io,
                                                             std::shared_ptr<net::ssl::context> tls,
                                                             const SocketIOUrl& url,
                                                             WebSocketConnection::Handlers handlers,
                                                             NetworkLoop* loop) {
    if (tls) {
        return std::make_shared<Connection<SecureSocket>>(io, std::move(tls), url,
                                                          std::move(handlers), loop);
    }
    return std::make_shared<Connection<PlainSocket>>(io, nullptr, url, std::move(handlers), loop);
}

} // namespace platform
