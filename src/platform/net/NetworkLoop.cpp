#include "platform/net/NetworkLoop.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <cmath>

namespace platform {

NetworkLoop::NetworkLoop() : _io(std::make_unique<boost::asio::io_context>(1)) {
}

NetworkLoop::~NetworkLoop() = default;

bool NetworkLoop::waitFor(double seconds) {
    // Without pending work run_one_for would return at once: an idle loop still sleeps.
    const auto limit = std::chrono::duration<double>(std::isfinite(seconds) ? seconds : 3600.0);
    _io->restart();
    if (seconds > 0.0) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
        auto guard = boost::asio::make_work_guard(*_io);
        _io->run_one_until(until);
    }
    _io->poll();
    return true;
}

void NetworkLoop::wake() {
    boost::asio::post(*_io, [] {});
}

boost::asio::io_context& NetworkLoop::context() {
    return *_io;
}

} // namespace platform
