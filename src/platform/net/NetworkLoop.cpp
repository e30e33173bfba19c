#include "platform/net/NetworkLoop.h"

#include <boost/asio/detail/config.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

namespace platform {

namespace {

// The loop whose readers run on this thread now: a wake from one of them needs no task, the
// wait returns right after them.
thread_local const NetworkLoop* tReading = nullptr;

} // namespace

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
    if (std::exchange(_readMore, false)) {
        seconds = 0.0;
    }
    // Without pending work run_one_for would return at once: an idle loop still sleeps. A wait
    // ends after the first handler: looking for more would ask the reactor again, and what else
    // is ready runs on the next call without sleeping. Then the readers look at their sockets,
    // whatever woke the loop.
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
    runReaders();
    return !_watch || _watch->handlePending() >= 0;
}

bool NetworkLoop::readsOffTheReactor() {
#if defined(BOOST_ASIO_HAS_EPOLL)
    return true;
#else
    return false;
#endif
}

std::uint64_t NetworkLoop::addReader(Reader read) {
    _readers.push_back({++_lastReaderId, std::move(read)});
    return _lastReaderId;
}

void NetworkLoop::removeReader(std::uint64_t id) {
    const auto found = std::find_if(_readers.begin(), _readers.end(),
                                    [id](const ReaderEntry& entry) { return entry.id == id; });
    if (found == _readers.end()) {
        return;
    }
    _retired.push_back(std::move(found->read));
    if (_readingAll) {
        found->id = 0;
    } else {
        _readers.erase(found);
    }
}

void NetworkLoop::runReaders() {
    if (_readers.empty() && _retired.empty()) {
        return;
    }
    _readingAll = true;
    tReading = this;
    // Readers added meanwhile run too; removed ones are skipped.
    for (std::size_t i = 0; i < _readers.size(); ++i) {
        if (_readers[i].id != 0 && _readers[i].read()) {
            _readMore = true;
        }
    }
    tReading = nullptr;
    _readingAll = false;
    _readers.erase(std::remove_if(_readers.begin(), _readers.end(),
                                  [](const ReaderEntry& entry) { return entry.id == 0; }),
                   _readers.end());
    _retired.clear();
}

void NetworkLoop::wake() {
    // From a handler or a reader of this loop (a delivery queued while waiting) the wait ends
    // anyway once they have run: no task needed.
    if (tReading == this || _io->get_executor().running_in_this_thread()) {
        return;
    }
    boost::asio::post(*_io, [] {});
}

void NetworkLoop::finish(double seconds) {
    if (_watch) {
        boost::system::error_code ec;
        _watch->descriptor.cancel(ec);
    }
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    _io->restart();
    // A reader's socket counts as work, as a read waiting on it would.
    while (std::chrono::steady_clock::now() < until) {
        std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
            guard;
        if (!_readers.empty()) {
            guard.emplace(_io->get_executor());
        }
        if (std::exchange(_readMore, false)) {
            _io->poll();
        } else if (_io->run_one_until(until) == 0 && _readers.empty()) {
            break;
        }
        runReaders();
    }
    _watch.reset();
}

boost::asio::io_context& NetworkLoop::context() {
    return *_io;
}

} // namespace platform
