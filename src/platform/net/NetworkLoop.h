#pragma once

#include "engine/base/FrameLoop.h"
#include "platform/net/PostToMain.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

    // A socket read off its descriptor by its owner instead of through a read handler: `read`
    // runs at the end of every waitFor (and in finish) until removed, and says whether it
    // filled all the room it read into (more may wait: the next waitFor does not sleep). The
    // reactor watches every socket made on the context for readiness, edge-triggered, whether
    // or not a read waits on it, so data arriving ends the sleep; a read that fills less than
    // its room took everything there was, and data coming after it ends the next sleep. Only
    // where the reactor watches that way (readsOffTheReactor).
    using Reader = std::function<bool()>;
    static bool readsOffTheReactor();
    std::uint64_t addReader(Reader read);
    // Also from inside a reader; a removed reader is destroyed after the readers' pass.
    void removeReader(std::uint64_t id);

    // At the end: stops watching the event source and runs what is left (channels saying
    // goodbye) for at most `seconds`.
    void finish(double seconds);

private:
    struct Watch;
    struct ReaderEntry {
        std::uint64_t id;
        Reader read;
    };

    void runReaders();

    std::unique_ptr<boost::asio::io_context> _io;
    std::unique_ptr<Watch> _watch;
    PostToMain _deliveries;
    std::vector<ReaderEntry> _readers;
    // Removed readers, destroyed after the next pass: the one removed may be running.
    std::vector<Reader> _retired;
    std::uint64_t _lastReaderId = 0;
    bool _readingAll = false;
    // A reader filled its room last time: what is left is read without sleeping.
    bool _readMore = false;
};

} // namespace platform
