#include "platform/net/NetworkLoop.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <sys/socket.h>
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

// A socket of the loop read by one of its readers, as a connection on the loop reads its own:
// each read takes at most `room` bytes; the peer's end writes and closes.
class ReadSocket {
public:
    ReadSocket(platform::NetworkLoop& loop, std::size_t room)
        : _loop(loop), _socket(loop.context()), _peer(_peerIo), _room(room) {
        boost::asio::local::connect_pair(_socket, _peer);
        _socket.non_blocking(true);
        _id = loop.addReader([this] { return read(); });
    }
    ~ReadSocket() { _loop.removeReader(_id); }
    ReadSocket(const ReadSocket&) = delete;
    ReadSocket& operator=(const ReadSocket&) = delete;

    // Any thread.
    void send(const std::string& bytes) {
        EXPECT_EQ(::write(_peer.native_handle(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void closePeer() { _peer.close(); }

    std::string received;
    bool peerClosed = false;
    int reads = 0;
    // Runs after each read that took something.
    std::function<void()> afterRead;

private:
    bool read() {
        std::string buffer(_room, '\0');
        const ssize_t n = ::recv(_socket.native_handle(), buffer.data(), _room, MSG_DONTWAIT);
        ++reads;
        if (n == 0) {
            peerClosed = true;
        }
        if (n <= 0) {
            return false;
        }
        received.append(buffer.data(), static_cast<std::size_t>(n));
        if (afterRead) {
            afterRead();
        }
        return static_cast<std::size_t>(n) == _room;
    }

    platform::NetworkLoop& _loop;
    boost::asio::io_context _peerIo;
    boost::asio::local::stream_protocol::socket _socket;
    boost::asio::local::stream_protocol::socket _peer;
    std::size_t _room;
    std::uint64_t _id = 0;
};

// Waits until the condition holds, each wait long: a sleep that misses what arrived shows as a
// wait that runs into the bound.
bool waitUntil(platform::NetworkLoop& loop, const std::function<bool()>& done) {
    const auto started = Clock::now();
    while (!done() && Clock::now() - started < kWellUnderTheWait) {
        loop.waitFor(kLongWait);
    }
    return done();
}

// Bytes on a reader's socket end the wait and are read in it, however they arrive: before the
// wait, during the sleep, right after a read (before the next wait), more than one read's room
// holds, or as the peer's close.
TEST(NetworkLoopTest, AReaderSeesWhatArrivesOnItsSocketWithoutAReadWaiting) {
    struct Case {
        const char* how;
        std::size_t room;
        bool duringTheSleep;  // sent from another thread while the loop waits
        bool rightAfterARead; // the first read's taker sends the rest at once
        const char* bytes;
    };
    const Case cases[] = {
        {"before the wait", 64, false, false, "abc"},
        {"during the sleep", 64, true, false, "abc"},
        {"right after a read", 64, false, true, "abcdef"},
        {"more than a read holds", 4, false, false, "abcdefghij"},
        {"more than a read holds, sent during the sleep", 4, true, false, "abcdefghij"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        platform::NetworkLoop loop;
        ReadSocket socket(loop, c.room);
        const std::string bytes = c.bytes;
        for (int round = 1; round <= 20; ++round) {
            SCOPED_TRACE(round);
            socket.received.clear();
            std::thread sender;
            if (c.rightAfterARead) {
                socket.afterRead = [&] {
                    socket.afterRead = nullptr;
                    socket.send(bytes.substr(3));
                };
                socket.send(bytes.substr(0, 3));
            } else if (c.duringTheSleep) {
                sender = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    socket.send(bytes);
                });
            } else {
                socket.send(bytes);
            }
            const bool whole =
                waitUntil(loop, [&] { return socket.received.size() >= bytes.size(); });
            if (sender.joinable()) {
                sender.join();
            }
            ASSERT_TRUE(whole) << "got \"" << socket.received << "\"";
            EXPECT_EQ(socket.received, bytes);
        }
        socket.closePeer();
        EXPECT_TRUE(waitUntil(loop, [&] { return socket.peerClosed; }));
    }
}

// A reader may go (its own or another's) and come while the readers run: the one removed is not
// called again and stays alive until the pass is over; one added runs.
TEST(NetworkLoopTest, ReadersMayComeAndGoWhileTheyRun) {
    platform::NetworkLoop loop;
    int firstRuns = 0;
    int addedRuns = 0;
    std::uint64_t first = 0;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watched = alive;
    bool aliveDuringItsPass = false;
    first = loop.addReader([&, alive = std::move(alive)] {
        ++firstRuns;
        loop.removeReader(first);
        aliveDuringItsPass = !watched.expired() && *alive == 0;
        loop.addReader([&] {
            ++addedRuns;
            return false;
        });
        return false;
    });
    const std::uint64_t later = loop.addReader([] { return false; });
    loop.waitFor(0.0);
    EXPECT_TRUE(aliveDuringItsPass);
    EXPECT_TRUE(watched.expired());
    loop.removeReader(later);
    loop.waitFor(0.0);
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(addedRuns, 2);
}

// At the end, a socket still read keeps the loop going within the grace: what arrives then is
// read (a server's answer to a goodbye).
TEST(NetworkLoopTest, FinishGoesOnReadingWithinTheGrace) {
    platform::NetworkLoop loop;
    ReadSocket socket(loop, 64);
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        socket.send("bye");
    });
    loop.finish(0.5);
    sender.join();
    EXPECT_EQ(socket.received, "bye");
}

} // namespace
