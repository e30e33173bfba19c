// The Socket.IO client against a server that sends what no real server would
// (hostile_server.js): it never crashes or hangs, reports each failure through onError, and
// backs off.
#include "interop/support/MainQueue.h"
#include "interop/support/NodeProcess.h"
#include "platform/net/NetworkLoop.h"
#include "platform/net/http/CurlHttpClient.h"
#include "platform/net/socketio/BeastSocketIOClient.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::BeastSocketIOClient;
using platform::SocketIOClient;
using platform::SocketIOOptions;

// Keeps what the client reports, in the order it comes. A message is the JSON text of the event's
// data, so a string arrives with its quotes around it.
class Recorder : public platform::SocketIODelegate {
public:
    void onMessage(SocketIOClient&, const std::string& data) override { messages.push_back(data); }
    void onClose(SocketIOClient&) override { ++closes; }
    void onError(SocketIOClient&, const std::string& error) override { errors.push_back(error); }

    size_t errorsWith(const std::string& text) const {
        return static_cast<size_t>(std::count_if(errors.begin(), errors.end(), [&](auto& e) {
            return e.find(text) != std::string::npos;
        }));
    }

    std::vector<std::string> messages;
    std::vector<std::string> errors;
    int closes = 0;
};

// One server process serves the whole suite, and the mode in the URL picks its behaviour. Its
// statistics are kept by mode, so a test that counts connections needs a mode that no other run
// uses. Recorder, queue and loop are new for each test, and callbacks arrive while the test runs
// the queue or the loop.
class HostileServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new interop::NodeProcess;
        ASSERT_TRUE(server->start("hostile_server.js")) << server->error();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Quick reconnection, so that a test sees several attempts.
    HostileServerTest() {
        // A test that needs other times changes options before it opens its client.
        options.reconnectDelayMin = 100ms;
        options.reconnectDelayMax = 800ms;
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

    std::unique_ptr<BeastSocketIOClient> open(const std::string& mode) {
        // The client gets the recorder by address. The tests hold the client in a local of their
        // body, so it is gone before the fixture's recorder is.
        return BeastSocketIOClient::connect(base() + "/1?mode=" + mode, &recorder, queue.poster(),
                                            options);
    }

    // On the main thread's loop, which the test then runs with runLoopUntil.
    std::unique_ptr<BeastSocketIOClient> openOnLoop(const std::string& mode) {
        return BeastSocketIOClient::connect(base() + "/1?mode=" + mode, &recorder, loop, options);
    }

    // Waits in slices of 0.05 s and tests the condition before each one, then once more at the
    // end, so that a condition met during the last slice still counts.
    bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds guard = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop.waitFor(0.05);
        }
        return done();
    }

    bool waitForError(const std::string& text, size_t times = 1,
                      std::chrono::milliseconds guard = 15s) {
        return queue.runUntil([&] { return recorder.errorsWith(text) >= times; }, guard);
    }

    // What the server saw of a mode.
    rapidjson::Document stats(const std::string& mode) {
        // The request goes through http and the queue even when the client under test is on the
        // loop, so asking for the statistics does not run the loop.
        auto request = std::make_shared<platform::HttpRequest>();
        request->url = base() + "/stats?mode=" + mode;
        std::string body;
        bool done = false;
        request->completion = [&](platform::HttpRequest&, platform::HttpResponse& response) {
            // The flag ends the wait, not the body: an empty answer then fails the check for an
            // object at once instead of using up the guard time.
            body = response.body;
            done = true;
        };
        http.send(request);
        EXPECT_TRUE(queue.runUntil([&] { return done; }));
        rapidjson::Document doc;
        doc.Parse(body.c_str(), body.size());
        EXPECT_TRUE(doc.IsObject()) << body;
        return doc;
    }

    void expectEmitsDeliveredAfterTheRejoin(const std::string& mode, bool onLoop);

    static std::vector<long long> numbers(const rapidjson::Value& array) {
        std::vector<long long> out;
        for (const auto& value : array.GetArray()) {
            out.push_back(value.GetInt64());
        }
        return out;
    }

    static interop::NodeProcess* server;
    support::LogCapture log;
    // Has to stand before http, whose initialiser calls queue.poster(): members are built in this
    // order and destroyed in reverse.
    interop::MainQueue queue;
    platform::CurlHttpClient http{queue.poster()};
    platform::NetworkLoop loop;
    SocketIOOptions options;
    Recorder recorder;
};

interop::NodeProcess* HostileServerTest::server = nullptr;

TEST_F(HostileServerTest, NestingBombInTheHandshakeIsABadHandshake) {
    auto client = open("bomb_handshake");
    // The second error of this kind shows that the client tried again after the first.
    ASSERT_TRUE(waitForError("bad Engine.IO handshake; reconnecting", 2));
    EXPECT_GE(stats("bomb_handshake")["connections"].GetInt(), 2);
}

TEST_F(HostileServerTest, NestingBombsInPacketsAreDroppedAndTheChannelGoesOn) {
    auto client = open("bomb_event");
    ASSERT_TRUE(queue.runUntil([&] { return !recorder.messages.empty(); }));
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"\"alive\""});
    // Each bad event costs one error and nothing else: the next message comes over the same
    // connection.
    EXPECT_EQ(recorder.errorsWith("dropped an event: event payload is not JSON: nested deeper"),
              2u);
    EXPECT_EQ(recorder.closes, 0);
    EXPECT_EQ(stats("bomb_event")["connections"].GetInt(), 1);
}

TEST_F(HostileServerTest, NestingBombInARefusalEndsTheChannel) {
    auto client = open("bomb_connect_error");
    ASSERT_TRUE(queue.runUntil([&] { return recorder.closes == 1; }));
    EXPECT_EQ(recorder.errorsWith("the server refused the namespace: {\"message\":[[["), 1u);
    // The first reconnection wait would be 50 to 150 ms, so half a second is enough for a further
    // attempt to show as a second connection.
    queue.runFor(500ms);
    EXPECT_EQ(stats("bomb_connect_error")["connections"].GetInt(), 1);
}

TEST_F(HostileServerTest, APingIntervalOfZeroIsRaisedToTheMinimum) {
    // A connection lasts 2 s and the wait after it at least 500 ms, half of 1000. Attempts come at
    // 0, 2.5 and 5 s at the earliest, hence the limit of 3 for a run of 5 s.
    options.reconnectDelayMin = 1000ms;
    options.reconnectDelayMax = 5000ms;
    auto client = open("ping0");
    queue.runFor(5s);
    client.reset();
    // At least one second each for interval and timeout: two seconds of silence per connection.
    EXPECT_LE(stats("ping0")["connections"].GetInt(), 3);
    EXPECT_GE(recorder.errorsWith("no heartbeat from the server"), 1u);
    EXPECT_GE(std::count_if(log.lines.begin(), log.lines.end(),
                            [](auto& line) {
                                return line.find("ping interval of 0 ms is taken as 1000 ms") !=
                                       std::string::npos;
                            }),
              1);
}

TEST_F(HostileServerTest, APingIntervalOfADayStillFindsASilentServer) {
    // The server announces an interval of a day, so the client can notice the silence within 3 s
    // only through its own upper bound.
    options.heartbeatMin = 100ms;
    options.heartbeatMax = 300ms;
    auto client = open("ping_day");
    EXPECT_TRUE(waitForError("no heartbeat from the server; reconnecting", 1, 3s));
}

TEST_F(HostileServerTest, AServerThatAcceptsAndDropsIsBackedOffFrom) {
    auto client = open("accept_drop");
    // The waits are 100, 200, 400 and then 800 ms. At half length the attempts start at 0, 50,
    // 150, 350 and 750 ms, then every 400 ms up to 2750, ten in all; at one and a half times the
    // length the fifth starts at 2250 ms. So 3 s hold 5 to 10 of them.
    queue.runFor(3s);
    client.reset();
    const rapidjson::Document seen = stats("accept_drop");
    const std::vector<long long> times = numbers(seen["times"]);
    ASSERT_GE(times.size(), 5u);
    EXPECT_LE(times.size(), 10u);
    // 100 ms doubling to 800 ms, half of it either way: the fourth wait is at least 400 ms.
    EXPECT_GE(times[4] - times[3], 350);
    // The last attempt may still have been under way when the client was destroyed, and then has
    // no error.
    EXPECT_GE(recorder.errors.size(), times.size() - 1);
}

TEST_F(HostileServerTest, ASilentServerTimesOutTheAttempt) {
    options.connectTimeout = 300ms;
    auto client = open("silent");
    ASSERT_TRUE(waitForError("timed out before joining the namespace; reconnecting", 2));
}

TEST_F(HostileServerTest, AFrameOverTheLimitEndsTheConnectionWithAClearError) {
    auto client = open("big_frame");
    ASSERT_TRUE(queue.runUntil([&] { return !recorder.messages.empty(); }, 30s));
    // The limit is 16 x 1024 x 1024 bytes, 16 MiB. The message beyond it must not reach
    // onMessage(), not even in part, so this is the one entry.
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"\"alive\""});
    EXPECT_EQ(recorder.errorsWith("dropped a message larger than the limit of 16777216 bytes"), 1u);
}

TEST_F(HostileServerTest, PingsAreAnsweredAndFragmentsJoined) {
    auto client = open("frames");
    ASSERT_TRUE(queue.runUntil([&] { return recorder.messages.size() >= 2; }));
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"\"pieces\"", "\"after pong\""}));
    const rapidjson::Document seen = stats("frames");
    ASSERT_EQ(seen["pongs"].Size(), 1u);
    // A WebSocket pong has to carry the payload of the ping it answers, here hello.
    EXPECT_STREQ(seen["pongs"][0].GetString(), "hello");
    EXPECT_TRUE(recorder.errors.empty()) << recorder.errors[0];
}

TEST_F(HostileServerTest, AWebSocketCloseIsAnsweredWithItsCodeAndReconnectedFrom) {
    auto client = open("ws_close");
    ASSERT_TRUE(queue.runUntil([&] { return !recorder.messages.empty(); }));
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"\"back\""});
    EXPECT_EQ(recorder.errorsWith("closed by the server"), 1u);
    const rapidjson::Document seen = stats("ws_close");
    ASSERT_GE(seen["closes"].Size(), 1u);
    // The client answers a close frame with the code it received, so the server sees 4000 in the
    // reply.
    EXPECT_EQ(seen["closes"][0].GetInt(), 4000);
}

// On the worker and on the main loop, where the connection reads its socket itself and sees the
// server's end of it.
TEST_F(HostileServerTest, EmitsInFlightWhenTheConnectionDiesAreDeliveredAfterTheRejoin) {
    for (const bool onLoop : {false, true}) {
        SCOPED_TRACE(onLoop ? "on the main loop" : "on the worker");
        // A mode for each pass keeps the server's counts apart; with a shared one the second pass
        // would find 4 connections instead of 2.
        const std::string mode = onLoop ? "freeze@loop" : "freeze";
        expectEmitsDeliveredAfterTheRejoin(mode, onLoop);
    }
}

void HostileServerTest::expectEmitsDeliveredAfterTheRejoin(const std::string& mode, bool onLoop) {
    auto client = onLoop ? openOnLoop(mode) : open(mode);
    for (int i = 0; i < 120; ++i) {
        // Nothing waits for the channel to be joined first, so the client has to hold the emits
        // until it is.
        client->emit("message", "{\"n\":" + std::to_string(i) + "}");
    }
    std::vector<long long> handled;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (handled.size() < 120 && std::chrono::steady_clock::now() < deadline) {
        if (onLoop) {
            // The condition stays false, which makes this a plain run of the loop for 50 ms
            // between two looks at the statistics.
            runLoopUntil([] { return false; }, 50ms);
        } else {
            queue.runFor(50ms);
        }
        handled = numbers(stats(mode)["handled"]);
    }
    // n counts from 0 but the server's numbers from 1: 1 to 120, once each and in order.
    std::vector<long long> expected(120);
    for (int i = 0; i < 120; ++i) {
        expected[i] = i + 1;
    }
    EXPECT_EQ(handled, expected);
    const rapidjson::Document seen = stats(mode);
    EXPECT_EQ(seen["connections"].GetInt(), 2);
    // The second connection starts with the first emit not acknowledged, and goes on in order.
    ASSERT_EQ(seen["sequences"].Size(), 2u);
    EXPECT_EQ(seen["sequences"][0].Size(), 60u);
    // The first connection took in 60 emits, but the second starts at 41, so 40 had been
    // acknowledged. It brings the other 80, up to 120. Numbers 41 to 60 arrive twice, yet the list
    // of handled ones has them once.
    std::vector<long long> second(80);
    for (int i = 0; i < 80; ++i) {
        second[i] = 41 + i;
    }
    EXPECT_EQ(numbers(seen["sequences"][1]), second);
}

// On the main loop the connection reads its socket itself, after every wait: the server's ping
// and a message in fragments, its close frame, a frame over the limit (its first bytes fill the
// read) and a dropped connection are handled as on the worker, and the channel goes on.
TEST_F(HostileServerTest, OnTheMainLoopWhatTheServerSendsIsReadAsOnTheWorker) {
    struct Case {
        const char* mode;
        std::vector<std::string> messages;
        // Null where the connection stays up and no error may be reported.
        const char* error;
    };
    const Case cases[] = {
        {"frames@loop", {"\"pieces\"", "\"after pong\""}, nullptr},
        {"ws_close@loop", {"\"back\""}, "closed by the server"},
        {"big_frame@loop",
         {"\"alive\""},
         "dropped a message larger than the limit of 16777216 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The previous pass destroyed its client at the end of the loop body, so nothing reports
        // to the recorder while it is emptied.
        recorder = Recorder();
        auto client = openOnLoop(c.mode);
        ASSERT_TRUE(
            runLoopUntil([&] { return recorder.messages.size() >= c.messages.size(); }, 30s));
        EXPECT_EQ(recorder.messages, c.messages);
        if (c.error != nullptr) {
            EXPECT_EQ(recorder.errorsWith(c.error), 1u);
            // One error in all, so the end of the connection is not reported again in other words.
            EXPECT_EQ(recorder.errors.size(), 1u) << recorder.errors.back();
        } else {
            EXPECT_TRUE(recorder.errors.empty()) << recorder.errors[0];
        }
    }
    const rapidjson::Document seen = stats("frames@loop");
    ASSERT_EQ(seen["pongs"].Size(), 1u);
    EXPECT_STREQ(seen["pongs"][0].GetString(), "hello");
    EXPECT_EQ(stats("ws_close@loop")["closes"][0].GetInt(), 4000);
}

} // namespace
