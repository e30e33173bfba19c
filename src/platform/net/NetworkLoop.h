#pragma once

#include "engine/base/FrameLoop.h"
#include "platform/net/PostToMain.h"

#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace platform {

// A frame loop's sleep that is also the network's reactor: waitFor sleeps until a socket made on
// it has something ready (a read, a write, a timer) or the time is up and runs that, so their
// events are handled on the main thread with no hand-over; waitFor(0) runs everything ready.
// Only the main thread calls waitFor; wake() may come from any thread.
class NetworkLoop final : public engine::FrameWait {
public:
    // Another queue the loop waits on beside the network (a window's events): `fd` becomes
    // readable when events arrive, `handlePending` handles every event already there and says
    // how many, or -1 once closing was asked for. The descriptor stays its owner's.
    struct EventSource {
        int fd = -1;
        std::function<int()> handlePending;
    };

    NetworkLoop();
    ~NetworkLoop() override;
    NetworkLoop(const NetworkLoop&) = delete;
    NetworkLoop& operator=(const NetworkLoop&) = delete;

    // Waits on the source's descriptor too; its pending events are handled before each sleep
    // and after it. Set once, before the first waitFor; the source must outlive the loop.
    void setEventSource(EventSource source);

    // Where clients made on this loop hand what they deliver (messages, channel events): by
    // default a task of the loop itself; a program gives its main-thread queue, which holds
    // them while the game is in the background. Before the clients are made.
    void setDeliveries(PostToMain deliveries) { _deliveries = std::move(deliveries); }
    const PostToMain& deliveries() const { return _deliveries; }

    bool waitFor(double seconds) override;
    void wake() override;

    boost::asio::io_context& context();

    // At the end: stops watching the event source and runs what is left (channels saying
    // goodbye) for at most `seconds`.
    void finish(double seconds);

private:
    struct Watch;

    std::unique_ptr<boost::asio::io_context> _io;
    std::unique_ptr<Watch> _watch;
    PostToMain _deliveries;
};

} // namespace platform
