#include "platform/net/NetworkLoop.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kLongWait = 30.0;
constexpr auto kWellUnderTheWait = std::chrono::seconds(10);

// An event queue on a pipe, as a window system's connection is: the library behind it may read
// events off the descriptor into its own queue at any call (while drawing, say), after which
// the descriptor is no longer readable though events wait.
class PipeEvents {
public:
    PipeEvents() {
        EXPECT_EQ(pipe(_fds), 0);
        fcntl(_fds[0], F_SETFL, O_NONBLOCK);
    }
    ~PipeEvents() {
        close(_fds[0]);
        close(_fds[1]);
    }
    PipeEvents(const PipeEvents&) = delete;
    PipeEvents& operator=(const PipeEvents&) = delete;

    platform::NetworkLoop::EventSource source() {
        return {_fds[0], [this] {
                    return handlePending();
                }};
    }

    // Any thread: an event comes on the connection; 'q' asks to close.
    void send(char event = 'e') { EXPECT_EQ(write(_fds[1], &event, 1), 1); }

    // What drawing does to the connection: reads what is there, handles none of it.
    void readAhead() {
        char buffer[64];
        for (ssize_t n; (n = read(_fds[0], buffer, sizeof buffer)) > 0;) {
            _queued.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int handled = 0;

private:
    int handlePending() {
        readAhead();
        const int count = static_cast<int>(_queued.size());
        const bool quit = _queued.find('q') != std::string::npos;
        handled += count;
        _queued.clear();
        return quit ? -1 : count;
    }

    int _fds[2] = {-1, -1};
    std::string _queued;
};

// An event, however it arrives, ends the wait and is handled in it; none is left for a later
// wait to find, round after round.
TEST(NetworkLoopTest, AnEventEndsTheWaitHoweverItArrives) {
    struct Case {
        const char* how;
        bool readAhead;      // one event read off the descriptor before the wait
        bool duringTheSleep; // one sent from another thread while the loop waits
    };
    const Case cases[] = {
        {"waiting on the descriptor", false, false},
        {"already read off the descriptor while drawing", true, false},
        {"sent while the loop sleeps", false, true},
        {"one read ahead and one sent while the loop sleeps", true, true},
    };
    for (const Case& c : cases) {
        PipeEvents events;
        platform::NetworkLoop loop;
        loop.setEventSource(events.source());
        for (int round = 1; round <= 50; ++round) {
            const int expected = events.handled + 1 + (c.readAhead && c.duringTheSleep ? 1 : 0);
            if (!c.duringTheSleep || c.readAhead) {
                events.send();
            }
            if (c.readAhead) {
                events.readAhead();
            }
            std::thread sender;
            if (c.duringTheSleep) {
                sender = std::thread([&events] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    events.send();
                });
            }
            const auto started = Clock::now();
            bool open = true;
            while (open && events.handled < expected &&
                   Clock::now() - started < kWellUnderTheWait) {
                open = loop.waitFor(kLongWait);
            }
            if (sender.joinable()) {
                sender.join();
            }
            ASSERT_TRUE(open) << c.how;
            ASSERT_LT(Clock::now() - started, kWellUnderTheWait) << c.how << ", round " << round;
            ASSERT_EQ(events.handled, expected) << c.how << ", round " << round;
        }
    }
}

TEST(NetworkLoopTest, ClosingAskedForOnTheSourceEndsTheLoop) {
    PipeEvents events;
    platform::NetworkLoop loop;
    loop.setEventSource(events.source());
    EXPECT_TRUE(loop.waitFor(0.0)) << "nothing pending";
    events.send('q');
    EXPECT_FALSE(loop.waitFor(kLongWait));
}

// A wake from another thread ends the wait also while a source is watched, and also when it
// came before the wait.
TEST(NetworkLoopTest, AWakeEndsTheWaitBesideTheSource) {
    PipeEvents events;
    platform::NetworkLoop loop;
    loop.setEventSource(events.source());
    const auto started = Clock::now();
    loop.wake();
    EXPECT_TRUE(loop.waitFor(std::numeric_limits<double>::infinity()));
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.wake();
    });
    EXPECT_TRUE(loop.waitFor(kLongWait));
    waker.join();
    EXPECT_LT(Clock::now() - started, kWellUnderTheWait);
    EXPECT_EQ(events.handled, 0);
}

// At the end the network's remaining work runs, the source is no longer handled, and a
// goodbye that never finishes is cut at the grace.
TEST(NetworkLoopTest, FinishRunsWhatIsLeftWithinTheGrace) {
    PipeEvents events;
    platform::NetworkLoop loop;
    loop.setEventSource(events.source());
    bool ran = false;
    boost::asio::post(loop.context(), [&] { ran = true; });
    boost::asio::steady_timer never(loop.context(), std::chrono::hours(1));
    never.async_wait([](const boost::system::error_code&) {});
    events.send();
    const auto started = Clock::now();
    loop.finish(0.05);
    EXPECT_LT(Clock::now() - started, kWellUnderTheWait);
    EXPECT_TRUE(ran);
    EXPECT_EQ(events.handled, 0);
}

} // namespace
