#pragma once

#include "engine/base/FrameLoop.h"

#include <memory>

namespace boost::asio {
class io_context;
}

namespace platform {

// A frame loop's sleep that is also the network's reactor: waitFor runs whatever sockets made
// on it have ready (reads, writes, timers) until something happened or the time is up, so their
// events are handled on the main thread with no hand-over. Only the main thread calls waitFor;
// wake() may come from any thread.
class NetworkLoop final : public engine::FrameWait {
public:
    NetworkLoop();
    ~NetworkLoop() override;
    NetworkLoop(const NetworkLoop&) = delete;
    NetworkLoop& operator=(const NetworkLoop&) = delete;

    bool waitFor(double seconds) override;
    void wake() override;

    boost::asio::io_context& context();

private:
    std::unique_ptr<boost::asio::io_context> _io;
};

} // namespace platform
