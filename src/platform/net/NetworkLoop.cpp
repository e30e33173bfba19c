#include "platform/net/NetworkLoop.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <cmath>

namespace platform {

// A wait on the event source's descriptor, armed before each sleep. Arming looks at the
// descriptor afresh (asio re-registers it), so readiness that came while no wait was armed is
// seen; a wait that stayed armed would instead fire again and again while events sit unread.
struct NetworkLoop::Watch {
    Watch(boost::asio::io_context& io, EventSource source)
        : descriptor(io, source.fd), handlePending(std::move(source.handlePending)) {}
    ~Watch() { descriptor.release(); }

    void arm() {
        if (armed) {
            return;
        }
        armed = true;
        descriptor.async_wait(boost::asio::posix::descriptor_base::wait_read,
                              [this](const boost::system::error_code&) { armed = false; });
    }

    boost::asio::posix::stream_descriptor descriptor;
    std::function<int()> handlePending;
    bool armed = false;
};

NetworkLoop::NetworkLoop()
    : _io(std::make_unique<boost::asio::io_context>(1)),
      _deliveries([io = _io.get()](std::function<void()> task) {
          boost::asio::post(*io, std::move(task));
      }) {
}

// The watch goes before the context: its armed wait is cancelled and never runs.
NetworkLoop::~NetworkLoop() = default;

void NetworkLoop::setEventSource(EventSource source) {
    _watch = std::make_unique<Watch>(*_io, std::move(source));
}

bool NetworkLoop::waitFor(double seconds) {
    // What a source read off its descriptor earlier (while drawing, say) no longer makes it
    // readable: it is handled first, and then there is no sleep.
    if (_watch) {
        const int handled = _watch->handlePending();
        if (handled < 0) {
            return false;
        }
        if (handled > 0) {
            seconds = 0.0;
        }
        _watch->arm();
    }
    // Without pending work run_one_for would return at once: an idle loop still sleeps. A wait
    // ends after the first handler: looking for more would ask the reactor again, and what else
    // is ready runs on the next call without sleeping.
    const auto limit = std::chrono::duration<double>(std::isfinite(seconds) ? seconds : 3600.0);
    _io->restart();
    if (seconds > 0.0) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
        auto guard = boost::asio::make_work_guard(*_io);
        _io->run_one_until(until);
    } else {
        _io->poll();
    }
    return !_watch || _watch->handlePending() >= 0;
}

void NetworkLoop::wake() {
    // From a handler of this loop (a delivery queued while waiting) the wait ends anyway once
    // the ready handlers have run: no task needed.
    if (_io->get_executor().running_in_this_thread()) {
        return;
    }
    boost::asio::post(*_io, [] {});
}

void NetworkLoop::finish(double seconds) {
    if (_watch) {
        boost::system::error_code ec;
        _watch->descriptor.cancel(ec);
    }
    _io->restart();
    _io->run_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
    _watch.reset();
}

boost::asio::io_context& NetworkLoop::context() {
    return *_io;
}

} // namespace platform
