#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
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
    explicit CoalescingStream(Args&&... args)
        : _next(std::forward<Args>(args)...), _state(std::make_shared<State>()) {
        _state->next = &_next;
    }
    // A flush still in flight completes later with an error; its waiters hear it.
    ~CoalescingStream() { _state->next = nullptr; }
    CoalescingStream(const CoalescingStream&) = delete;
    CoalescingStream& operator=(const CoalescingStream&) = delete;

    NextLayer& next_layer() { return _next; }
    const NextLayer& next_layer() const { return _next; }
    executor_type get_executor() { return _next.get_executor(); }

    void cork() { _state->corked = true; }
    void uncork() {
        _state->corked = false;
        if (!_state->flushing && !_state->pending.empty()) {
            flush(_state);
        }
    }

    template <class MutableBufferSequence, class ReadHandler>
    void async_read_some(const MutableBufferSequence& buffers, ReadHandler&& handler) {
        _next.async_read_some(buffers, std::forward<ReadHandler>(handler));
    }

    template <class ConstBufferSequence, class WriteHandler>
    void async_write_some(const ConstBufferSequence& buffers, WriteHandler&& handler) {
        State& state = *_state;
        const std::size_t size = boost::asio::buffer_size(buffers);
        if (state.error) {
            return complete(std::forward<WriteHandler>(handler), state.error, 0);
        }
        const std::size_t at = state.pending.size();
        state.pending.resize(at + size);
        boost::asio::buffer_copy(boost::asio::buffer(state.pending.data() + at, size), buffers);
        if (state.corked) {
            complete(std::forward<WriteHandler>(handler), {}, size);
            if (!state.flushing && state.pending.size() >= kFlushBytes) {
                flush(_state);
            }
            return;
        }
        auto shared = std::make_shared<std::decay_t<WriteHandler>>(std::move(handler));
        state.waiting.push_back(
            [shared, size](boost::beast::error_code ec) { (*shared)(ec, ec ? 0 : size); });
        if (!state.flushing) {
            flush(_state);
        }
    }

private:
    // What a flush in flight needs, kept by its completion: the layer below completes an
    // operation after the stream that started it is gone (a connection dropped mid-write).
    struct State {
        NextLayer* next = nullptr; // null once the stream is gone
        std::string pending;
        std::string inFlight;
        std::vector<std::function<void(boost::beast::error_code)>> waiting;
        std::vector<std::function<void(boost::beast::error_code)>> inFlightWaiters;
        boost::beast::error_code error;
        bool corked = false;
        bool flushing = false;
    };

    template <class Handler>
    void complete(Handler&& handler, boost::beast::error_code ec, std::size_t size) {
        boost::asio::post(_next.get_executor(), [handler = std::forward<Handler>(handler), ec,
                                                 size]() mutable { handler(ec, size); });
    }

    static void flush(const std::shared_ptr<State>& state) {
        state->flushing = true;
        state->inFlight.swap(state->pending);
        state->pending.clear();
        state->inFlightWaiters.swap(state->waiting);
        boost::asio::async_write(
            *state->next, boost::asio::buffer(state->inFlight),
            [state](boost::beast::error_code ec, std::size_t) { onFlushed(state, ec); });
    }

    static void onFlushed(const std::shared_ptr<State>& state, boost::beast::error_code ec) {
        state->flushing = false;
        state->inFlight.clear();
        if (!ec && state->next == nullptr) {
            ec = boost::asio::error::operation_aborted;
        }
        if (ec) {
            state->error = ec;
        }
        std::vector<std::function<void(boost::beast::error_code)>> waiters;
        waiters.swap(state->inFlightWaiters);
        for (auto& waiter : waiters) {
            waiter(ec);
        }
        // A waiter may have written again and started the next flush already.
        if (!state->flushing && !state->error && !state->pending.empty() &&
            (!state->corked || state->pending.size() >= kFlushBytes)) {
            flush(state);
        }
    }

    NextLayer _next;
    std::shared_ptr<State> _state;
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
