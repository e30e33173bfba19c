#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A stream layer under a WebSocket stream that gathers what is written while it is corked and
// sends it in one write when uncorked (or once kFlushBytes are waiting), so frames queued
// together leave in one system call (one TLS record). A write made while uncorked completes once
// its bytes are on the socket, as with the layer below; one made while corked completes at once.
// Reads pass through. Everything runs on the stream's executor.
template <class NextLayer> class CoalescingStream {
public:
    using next_layer_type = NextLayer;
    using executor_type = typename NextLayer::executor_type;

    static constexpr std::size_t kFlushBytes = 64 * 1024;

    template <class... Args>
    explicit CoalescingStream(Args&&... args) : _next(std::forward<Args>(args)...) {}

    NextLayer& next_layer() { return _next; }
    const NextLayer& next_layer() const { return _next; }
    executor_type get_executor() { return _next.get_executor(); }

    void cork() { _corked = true; }
    void uncork() {
        _corked = false;
        if (!_flushing && !_pending.empty()) {
            flush();
        }
    }

    template <class MutableBufferSequence, class ReadHandler>
    void async_read_some(const MutableBufferSequence& buffers, ReadHandler&& handler) {
        _next.async_read_some(buffers, std::forward<ReadHandler>(handler));
    }

    template <class ConstBufferSequence, class WriteHandler>
    void async_write_some(const ConstBufferSequence& buffers, WriteHandler&& handler) {
        const std::size_t size = boost::asio::buffer_size(buffers);
        if (_error) {
            return complete(std::forward<WriteHandler>(handler), _error, 0);
        }
        const std::size_t at = _pending.size();
        _pending.resize(at + size);
        boost::asio::buffer_copy(boost::asio::buffer(_pending.data() + at, size), buffers);
        if (_corked) {
            complete(std::forward<WriteHandler>(handler), {}, size);
            if (!_flushing && _pending.size() >= kFlushBytes) {
                flush();
            }
            return;
        }
        auto shared = std::make_shared<std::decay_t<WriteHandler>>(std::move(handler));
        _waiting.push_back(
            [shared, size](boost::beast::error_code ec) { (*shared)(ec, ec ? 0 : size); });
        if (!_flushing) {
            flush();
        }
    }

private:
    template <class Handler>
    void complete(Handler&& handler, boost::beast::error_code ec, std::size_t size) {
        boost::asio::post(_next.get_executor(), [handler = std::forward<Handler>(handler), ec,
                                                 size]() mutable { handler(ec, size); });
    }

    void flush() {
        _flushing = true;
        _inFlight.swap(_pending);
        _pending.clear();
        _inFlightWaiters.swap(_waiting);
        boost::asio::async_write(
            _next, boost::asio::buffer(_inFlight),
            [this](boost::beast::error_code ec, std::size_t) { onFlushed(ec); });
    }

    void onFlushed(boost::beast::error_code ec) {
        _flushing = false;
        _inFlight.clear();
        if (ec) {
            _error = ec;
        }
        std::vector<std::function<void(boost::beast::error_code)>> waiters;
        waiters.swap(_inFlightWaiters);
        for (auto& waiter : waiters) {
            waiter(ec);
        }
        // A waiter may have written again and started the next flush already.
        if (!_flushing && !_error && !_pending.empty() &&
            (!_corked || _pending.size() >= kFlushBytes)) {
            flush();
        }
    }

    NextLayer _next;
    std::string _pending;
    std::string _inFlight;
    std::vector<std::function<void(boost::beast::error_code)>> _waiting;
    std::vector<std::function<void(boost::beast::error_code)>> _inFlightWaiters;
    boost::beast::error_code _error;
    bool _corked = false;
    bool _flushing = false;
};

// The WebSocket close hands the layer below its teardown.
template <class NextLayer>
void teardown(boost::beast::role_type role, CoalescingStream<NextLayer>& stream,
              boost::beast::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class NextLayer, class TeardownHandler>
void async_teardown(boost::beast::role_type role, CoalescingStream<NextLayer>& stream,
                    TeardownHandler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

} // namespace platform
