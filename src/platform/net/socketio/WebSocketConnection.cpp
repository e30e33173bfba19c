#include "platform/net/socketio/WebSocketConnection.h"

#include "platform/net/socketio/CoalescingStream.h"
#include "platform/net/socketio/SocketIOUrl.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <type_traits>

namespace platform {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// Frames queued together go out in one write (the coalescing layer), TLS below it.
using PlainStream = websocket::stream<CoalescingStream<beast::tcp_stream>>;
using SecureStream = websocket::stream<CoalescingStream<beast::ssl_stream<beast::tcp_stream>>>;

template <class Stream>
class Connection final : public WebSocketConnection,
                         public std::enable_shared_from_this<Connection<Stream>> {
public:
    static constexpr bool kSecure = std::is_same_v<Stream, SecureStream>;

    Connection(net::io_context& io, std::shared_ptr<net::ssl::context> tls, const SocketIOUrl& url,
               Handlers handlers)
        : _tls(std::move(tls)), _resolver(io), _stream(makeStream(io, _tls)), _url(url),
          _handlers(std::move(handlers)) {}

    void open(std::chrono::milliseconds timeout, std::size_t maxMessageBytes) override {
        _timeout = timeout;
        _idleTimeout = timeout;
        _maxMessageBytes = maxMessageBytes;
        _resolver.async_resolve(_url.host, _url.port,
                                [self = this->shared_from_this()](
                                    beast::error_code ec, tcp::resolver::results_type found) {
                                    self->onResolved(ec, found);
                                });
    }

    void write(std::string frame) override {
        if (_closed || _closing) {
            return;
        }
        _queue.push_back(std::move(frame));
        if (_open && !_writing) {
            writeNext();
        }
    }

    void closeAfterWrites(std::function<void()> finished) override {
        _handlers = {};
        _finished = std::move(finished);
        _closing = true;
        if (!_open) {
            abandon();
        } else if (!_writing) {
            sendClose();
        }
    }

    void setIdleTimeout(std::chrono::milliseconds timeout) override {
        _idleTimeout = timeout;
        if (_open && !_closed) {
            _stream.set_option(limits());
        }
    }

    void abandon() override {
        _handlers = {};
        shutDown();
    }

private:
    static Stream makeStream(net::io_context& io, const std::shared_ptr<net::ssl::context>& tls) {
        if constexpr (kSecure) {
            return Stream(io, *tls);
        } else {
            return Stream(io);
        }
    }

    beast::tcp_stream& lowest() { return beast::get_lowest_layer(_stream); }

    // Beast pings after half the idle time-out and fails the connection after all of it.
    websocket::stream_base::timeout limits() const {
        websocket::stream_base::timeout limits{};
        limits.handshake_timeout = _timeout;
        limits.idle_timeout = _idleTimeout;
        limits.keep_alive_pings = true;
        return limits;
    }

    void onResolved(beast::error_code ec, const tcp::resolver::results_type& found) {
        if (ec) {
            return fail("cannot resolve the host: " + ec.message());
        }
        lowest().expires_after(_timeout);
        lowest().async_connect(
            found, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                self->onConnected(ec);
            });
    }

    void onConnected(beast::error_code ec) {
        if (ec) {
            return fail("cannot connect: " + ec.message());
        }
        lowest().socket().set_option(tcp::no_delay(true), ec);
        if constexpr (kSecure) {
            auto& tlsStream = _stream.next_layer().next_layer();
            beast::error_code notIp;
            net::ip::make_address(_url.host, notIp);
            if (notIp && !SSL_set_tlsext_host_name(tlsStream.native_handle(), _url.host.c_str())) {
                return fail("cannot set the TLS server name");
            }
            tlsStream.set_verify_mode(net::ssl::verify_peer);
            tlsStream.set_verify_callback(net::ssl::host_name_verification(_url.host));
            lowest().expires_after(_timeout);
            tlsStream.async_handshake(net::ssl::stream_base::client,
                                      [self = this->shared_from_this()](beast::error_code ec) {
                                          if (ec) {
                                              return self->fail("TLS handshake failed: " +
                                                                ec.message());
                                          }
                                          self->upgrade();
                                      });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        lowest().expires_never();
        _stream.set_option(limits());
        _stream.read_message_max(_maxMessageBytes);
        _stream.auto_fragment(false);
        _stream.text(true);
        _stream.async_handshake(
            _url.hostField, _url.target,
            [self = this->shared_from_this()](beast::error_code ec) { self->onUpgraded(ec); });
    }

    void onUpgraded(beast::error_code ec) {
        if (ec) {
            return fail("WebSocket handshake failed: " + ec.message());
        }
        _open = true;
        if (_handlers.opened) {
            _handlers.opened();
        }
        if (_closed) {
            return;
        }
        readNext();
        if (!_queue.empty() && !_writing) {
            writeNext();
        }
    }

    void readNext() {
        _stream.async_read(_buffer, [self = this->shared_from_this()](
                                        beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (_closed) {
            return;
        }
        if (ec) {
            if (ec == websocket::error::closed) {
                return fail("closed by the server");
            }
            if (ec == websocket::error::message_too_big) {
                return fail("dropped a message larger than the limit of " +
                            std::to_string(_maxMessageBytes) + " bytes");
            }
            if (ec == beast::error::timeout) {
                return fail("no answer to keep-alive pings");
            }
            return fail("connection lost: " + ec.message());
        }
        const auto data = _buffer.cdata();
        // A copy: the handler may close the connection, which clears the handlers.
        if (auto received = _handlers.received) {
            received(std::string_view(static_cast<const char*>(data.data()), data.size()),
                     !_stream.got_text());
        }
        _buffer.consume(_buffer.size());
        if (!_closed) {
            readNext();
        }
    }

    void writeNext() {
        if (!_writing) {
            _stream.next_layer().cork();
        }
        _writing = true;
        _stream.async_write(net::buffer(_queue.front()),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                self->onWritten(ec);
                            });
    }

    void onWritten(beast::error_code ec) {
        if (_closed) {
            _writing = false;
            return;
        }
        if (ec) {
            _writing = false;
            return fail("cannot send: " + ec.message());
        }
        _queue.pop_front();
        if (!_queue.empty()) {
            writeNext();
            return;
        }
        _writing = false;
        _stream.next_layer().uncork();
        if (_closing) {
            sendClose();
        }
    }

    void sendClose() {
        _stream.async_close(
            websocket::close_code::normal,
            [self = this->shared_from_this()](beast::error_code) { self->shutDown(); });
    }

    void fail(const std::string& reason) {
        if (_closed) {
            return;
        }
        auto failed = std::move(_handlers.failed);
        _handlers = {};
        shutDown();
        if (failed) {
            failed(reason);
        }
    }

    void shutDown() {
        if (_closed) {
            return;
        }
        _closed = true;
        _resolver.cancel();
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
        if (_finished) {
            auto finished = std::move(_finished);
            finished();
        }
    }

    std::shared_ptr<net::ssl::context> _tls;
    tcp::resolver _resolver;
    Stream _stream;
    SocketIOUrl _url;
    Handlers _handlers;
    std::function<void()> _finished;
    std::chrono::milliseconds _timeout{0};
    std::chrono::milliseconds _idleTimeout{0};
    std::size_t _maxMessageBytes = 0;
    beast::flat_buffer _buffer;
    std::deque<std::string> _queue;
    bool _open = false;
    bool _writing = false;
    bool _closing = false;
    bool _closed = false;
};

} // namespace

std::shared_ptr<WebSocketConnection>
makeWebSocketConnection(net::io_context& io, std::shared_ptr<net::ssl::context> tls,
                        const SocketIOUrl& url, WebSocketConnection::Handlers handlers) {
    if (tls) {
        return std::make_shared<Connection<SecureStream>>(io, std::move(tls), url,
                                                          std::move(handlers));
    }
    return std::make_shared<Connection<PlainStream>>(io, nullptr, url, std::move(handlers));
}

} // namespace platform
