/*
 * Tests the Socket.IO client against a Node server that each test starts for itself, since some
 * tests stop, pause or restart it. A client delivers its events in one of two ways: through the
 * poster of a main queue, with a worker doing the network work, or on a NetworkLoop that the test
 * runs itself. Either way nothing is delivered until the test runs the queue or the loop, so
 * handlers can still be added after connect. A Recorder keeps the deliveries in order, and the
 * tests wait on its lists and then compare them. Where the client's view is not enough, a "stats"
 * emit asks the server what it saw.
 */
#include "interop/support/MainQueue.h"
#include "interop/support/NodeProcess.h"
#include "platform/net/NetworkLoop.h"
#include "platform/net/socketio/BeastSocketIOClient.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::BeastSocketIOClient;
using platform::SocketIOClient;
using platform::SocketIODelegate;
using platform::SocketIOOptions;

// Writes down everything the channel delivers, in order.
class Recorder : public SocketIODelegate {
public:
    // The delegate callbacks and the events from on() go into the same log, so their relative
    // order can be checked: onConnect comes before "connect", and onClose before "disconnect".
    void onConnect(SocketIOClient&) override { log.push_back("onConnect"); }
    void onMessage(SocketIOClient&, const std::string& data) override {
        messages.push_back(data);
        log.push_back("onMessage");
    }
    void onClose(SocketIOClient&) override { log.push_back("onClose"); }
    void onError(SocketIOClient&, const std::string& error) override {
        errors.push_back(error);
        log.push_back("onError");
    }

    // Also follows the channel events through on().
    void follow(SocketIOClient& client) {
        for (const char* event : {"connect", "reconnect", "disconnect"}) {
            client.on(event, [this, event](SocketIOClient&, const std::string& data) {
                log.push_back(std::string(event) + (data.empty() ? "" : ":" + data));
            });
        }
    }

    // Matches whole entries, so "connect" counts neither "reconnect" nor "onConnect".
    size_t count(const std::string& entry) const {
        return static_cast<size_t>(std::count(log.begin(), log.end(), entry));
    }

    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
};

rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    // The root may be any JSON value, not just an object. The failure text is cut to 200
    // characters because messages here can be very long.
    EXPECT_FALSE(document.HasParseError()) << text.substr(0, 200);
    return document;
}

// The sequence numbers a "stats" reply says the server saw, in arrival order.
std::vector<int> sequencesIn(const rapidjson::Document& stats) {
    std::vector<int> sequences;
    const rapidjson::Value& seen = stats["sequences"];
    EXPECT_TRUE(seen.IsArray());
    if (seen.IsArray()) {
        for (const auto& n : seen.GetArray()) {
            // An entry that is not an int becomes -1 instead of being dropped, so the comparison
            // with the expected list fails visibly.
            sequences.push_back(n.IsInt() ? n.GetInt() : -1);
        }
    }
    return sequences;
}

class SocketIOClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start("socketio_server.js")) << server.error(); }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }

    std::unique_ptr<BeastSocketIOClient> open(const std::string& path, Recorder& recorder,
                                              SocketIOOptions options = {}) {
        // Following after connect loses nothing, because deliveries wait in the queue until the
        // test runs it.
        auto client = BeastSocketIOClient::connect(url(path), &recorder, queue.poster(), options);
        recorder.follow(*client);
        return client;
    }

    bool waitForMessages(Recorder& recorder, size_t count) {
        // At least count messages, not exactly: one pass of the queue may deliver several. A test
        // that must rule out extras has to check the list itself.
        return queue.runUntil([&] { return recorder.messages.size() >= count; });
    }

    bool waitForLog(Recorder& recorder, const std::string& entry, size_t times = 1) {
        return queue.runUntil([&] { return recorder.count(entry) >= times; });
    }

    // Runs the loop, as a program's frames wait in it, until the condition holds.
    static bool runLoopUntil(platform::NetworkLoop& loop, const std::function<bool()>& done) {
        // Each wait is short, so the condition and the deadline are looked at again even when
        // nothing happens on the loop. The condition is evaluated once more at the end, so one
        // that came true during the last wait still counts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop.waitFor(0.05);
        }
        return done();
    }

    interop::NodeProcess server;
    interop::MainQueue queue;
};

TEST_F(SocketIOClientTest, JoinsTheNamespaceOfTheUrlPath) {
    struct Case {
        const char* path;
        const char* nsp;
    };
    // The path alone names the namespace: an empty one means "/", and "/game-7/?token=abc" gives
    // "/game-7", without the trailing slash, while the token travels in the query. The server's
    // own endpoint stays "/socket.io/" in all three cases.
    const Case cases[] = {{"/1234", "/1234"}, {"", "/"}, {"/game-7/?token=abc", "/game-7"}};
    for (const Case& c : cases) {
        Recorder recorder;
        auto client = open(c.path, recorder);
        // The empty string is not JSON, yet it is accepted as the payload of an event that needs
        // no data.
        client->emit("whoami", "");
        ASSERT_TRUE(waitForMessages(recorder, 1)) << c.path;
        const std::vector<std::string> expected{"onConnect", "connect", "onMessage"};
        EXPECT_EQ(recorder.log, expected);
        rapidjson::Document who = parse(recorder.messages[0]);
        EXPECT_STREQ(who["nsp"].GetString(), c.nsp);
        EXPECT_EQ(who["eio"].GetInt(), 4);
        EXPECT_STREQ(who["transport"].GetString(), "websocket");
        EXPECT_STREQ(who["path"].GetString(), "/socket.io/");
        if (std::string(c.path).find("token") != std::string::npos) {
            EXPECT_STREQ(who["query"]["token"].GetString(), "abc");
        }
    }
}

TEST_F(SocketIOClientTest, EmitsBeforeTheJoinAreSentInOrder) {
    Recorder recorder;
    auto client = open("/order", recorder);
    constexpr int kCount = 50;
    // The queue has not run yet, so the test has seen no onConnect when it makes these emits; the
    // client has to hold or send them in order by itself.
    for (int i = 0; i < kCount; ++i) {
        client->emit("echo", std::to_string(i));
    }
    ASSERT_TRUE(waitForMessages(recorder, kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(recorder.messages[i], std::to_string(i));
    }
    EXPECT_EQ(recorder.log.front(), "onConnect");
}

// Far more emits than may be on the wire: none is lost, the order holds, and only an emit beyond
// the whole queue is refused, at once.
TEST_F(SocketIOClientTest, ABurstBeyondTheWindowArrivesWholeAndAFullQueueRefuses) {
    Recorder recorder;
    SocketIOOptions options;
    // With 8 on the wire at most and 600 in the whole queue, emits 0 to 599 are accepted and
    // number 601 is the first to be refused.
    options.maxUnacknowledged = 8;
    options.maxQueued = 600;
    auto client = open("/burst", recorder, options);
    constexpr int kCount = 600;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(client->emit("echo", std::to_string(i))) << i;
    }
    EXPECT_FALSE(client->emit("echo", "\"one too many\""));
    // The figure covers the whole backlog, not just the 8 that may be on the wire, and the refused
    // emit is not part of it.
    EXPECT_EQ(client->waitingForAcknowledgement(), static_cast<std::uint64_t>(kCount));
    ASSERT_TRUE(waitForMessages(recorder, kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(recorder.messages[i], std::to_string(i));
    }
    // Having all 600 echoes does not yet mean that all emits are acknowledged, so the count is
    // awaited separately. Only when it has dropped is there room for the next emit.
    ASSERT_TRUE(queue.runUntil([&] { return client->waitingForAcknowledgement() == 0; }));
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("refused an emit of \"echo\": 600 emits"), std::string::npos)
        << recorder.errors[0];
    EXPECT_TRUE(client->emit("echo", "\"room again\""));
    ASSERT_TRUE(waitForMessages(recorder, kCount + 1));
    EXPECT_EQ(recorder.messages.back(), "\"room again\"");
}

TEST_F(SocketIOClientTest, CarriesObjectsAndStringsBothWays) {
    Recorder recorder;
    auto client = open("/kinds", recorder);
    struct Case {
        const char* json;
        const char* type;
    };
    const Case cases[] = {
        {R"({"action":"sync_jawaban","jawaban":"Jakarta","time":3.5,"isHost":true})", "object"},
        {R"("teks")", "string"},
        {R"([1,"dua"])", "array"},
        {"42", "number"},
        {"  {\"padded\": true}\n", "object"},
    };
    for (const Case& c : cases) {
        client->send(c.json);
    }
    client->emit("strings", "");
    // Five replies to send() and four messages that "strings" asks for, nine in all; the replies
    // come first because the emits were made in that order.
    ASSERT_TRUE(waitForMessages(recorder, std::size(cases) + 4));
    for (size_t i = 0; i < std::size(cases); ++i) {
        rapidjson::Document reply = parse(recorder.messages[i]);
        // The count must be 1 for the array too: [1,"dua"] travels as one argument and is not
        // spread into two.
        EXPECT_EQ(reply["count"].GetInt(), 1) << cases[i].json;
        EXPECT_STREQ(reply["type"].GetString(), cases[i].type) << cases[i].json;
    }
    EXPECT_TRUE(parse(recorder.messages[0])["value"]["isHost"].GetBool());
    // Server to client: a string argument arrives quoted, an object as its JSON text.
    const std::vector<std::string> fromServer(recorder.messages.end() - 4, recorder.messages.end());
    // The last of the four is delivered as an empty string, not left out.
    const std::vector<std::string> expected{R"("hello")", R"("say \"hi\"")",
                                            R"({"action":"start_game"})", ""};
    EXPECT_EQ(fromServer, expected);
}

TEST_F(SocketIOClientTest, KeepsUtf8AndLargeMessagesByteForByte) {
    Recorder recorder;
    auto client = open("/big", recorder);
    const std::string utf8 = R"({"text":"Halo dunia — ñ, 日本語, 🎉"})";
    std::string large = "\"";
    large.reserve(1024 * 1024 + 2);
    // The loop stops at 1 MiB of letters plus the opening quote; the closing quote makes 1048578
    // bytes. Letters need no escaping in JSON, so the echo can be compared byte for byte.
    for (size_t i = 0; large.size() < 1024 * 1024 + 1; ++i) {
        large.push_back(static_cast<char>('a' + i % 26));
    }
    large.push_back('"');
    client->emit("echo", utf8);
    client->emit("echo", large);
    ASSERT_TRUE(waitForMessages(recorder, 2));
    EXPECT_EQ(recorder.messages[0], utf8);
    EXPECT_EQ(recorder.messages[1].size(), large.size());
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of a megabyte each.
    EXPECT_TRUE(recorder.messages[1] == large);
}

TEST_F(SocketIOClientTest, DeliversOtherEventsAndAnswersAcknowledgements) {
    Recorder recorder;
    auto client = open("/events", recorder);
    std::vector<std::string> other;
    client->on("other_event",
               [&](SocketIOClient&, const std::string& data) { other.push_back(data); });
    client->emit("other", "");
    client->emit("ask", "");
    ASSERT_TRUE(waitForMessages(recorder, 1));
    // The two deliveries take different routes, the handler and onMessage, so each is awaited by
    // itself and no order between them is assumed.
    ASSERT_TRUE(queue.runUntil([&] { return !other.empty(); }));
    EXPECT_EQ(other, std::vector<std::string>{R"({"x":1})"});
    rapidjson::Document acked = parse(recorder.messages[0]);
    EXPECT_TRUE(acked["acked"].GetBool());
    // The asking event reaches nobody: it has no handler.
    EXPECT_EQ(recorder.count("onMessage"), 1u);
}

TEST_F(SocketIOClientTest, RefusesBadInputWithoutLosingTheChannel) {
    Recorder recorder;
    auto client = open("/bad", recorder);
    // Of these seven emits only the last is echoed. The first four are refused for their content:
    // broken JSON, two values where one is allowed, and bytes that are not UTF-8 in the payload
    // and in the event name. "1, 2" is worth its own case because it would pass as two arguments
    // if it were pasted into an argument list.
    client->emit("echo", "{not json");
    client->emit("echo", "1, 2");
    client->emit("echo", "\"\xff\xfe\"");
    client->emit("bad \xc3", "1");
    // This one is sent; the error comes from what the server answers. The text message "after
    // binary" shows that the channel survives it.
    client->emit("binary", "");
    // Above the server's 8 MiB limit: the server would drop the connection.
    client->emit("echo", "\"" + std::string(9 * 1024 * 1024, 'x') + "\"");
    client->emit("echo", R"("still here")");
    ASSERT_TRUE(waitForMessages(recorder, 2));
    EXPECT_EQ(recorder.messages,
              (std::vector<std::string>{R"("after binary")", R"("still here")"}));
    // Six errors: the four refusals, which come first, then the binary answer and the oversized
    // emit.
    ASSERT_EQ(recorder.errors.size(), 6u);
    // The last two come from the worker, in either order.
    const std::string lastTwo = recorder.errors[4] + " | " + recorder.errors[5];
    EXPECT_NE(lastTwo.find("binary"), std::string::npos) << lastTwo;
    EXPECT_NE(lastTwo.find("larger"), std::string::npos) << lastTwo;
    // A single onConnect shows that the connection was never dropped and made again.
    EXPECT_EQ(recorder.count("onConnect"), 1u);

    Recorder unusable;
    std::vector<std::unique_ptr<BeastSocketIOClient>> broken;
    // A bad URL does not make connect return null: the client exists, takes an emit without harm
    // and reports the problem through onError. 99999 is beyond the highest port, 65535.
    for (const char* bad : {"ftp://127.0.0.1/x", "http://", "http://host:99999/", "nonsense"}) {
        broken.push_back(BeastSocketIOClient::connect(bad, &unusable, queue.poster()));
        broken.back()->emit("echo", "1");
    }
    ASSERT_TRUE(queue.runUntil([&] { return unusable.errors.size() == 4; }));
    for (const std::string& error : unusable.errors) {
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(error.rfind("cannot use the URL", 0), 0u) << error;
    }
}

TEST_F(SocketIOClientTest, ServerSideDisconnectClosesForGood) {
    Recorder recorder;
    SocketIOOptions quick;
    // Equal limits fix the delay at 50 ms, so the 300 ms wait below leaves time for several
    // attempts. The log must still end with the disconnect: after the server has closed the
    // namespace the client does not come back by itself.
    quick.reconnectDelayMin = quick.reconnectDelayMax = std::chrono::milliseconds(50);
    auto client = open("/kicked", recorder, quick);
    client->emit("kick", "");
    ASSERT_TRUE(waitForLog(recorder, "disconnect:io server disconnect"));
    queue.runFor(std::chrono::milliseconds(300));
    const std::vector<std::string> expected{"onConnect", "connect", "onClose",
                                            "disconnect:io server disconnect"};
    EXPECT_EQ(recorder.log, expected);
}

TEST_F(SocketIOClientTest, RefusedNamespaceIsReported) {
    Recorder recorder;
    auto client = open("/forbidden", recorder);
    ASSERT_TRUE(waitForLog(recorder, "disconnect:namespace refused"));
    // A refusal gives both an error with the server's reason and a disconnect event, but never an
    // onConnect.
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_NE(recorder.errors[0].find("not allowed"), std::string::npos) << recorder.errors[0];
    EXPECT_EQ(recorder.count("onConnect"), 0u);
}

TEST_F(SocketIOClientTest, ReconnectsAfterAServerRestart) {
    Recorder recorder;
    auto client = open("/restart", recorder);
    ASSERT_TRUE(waitForLog(recorder, "connect"));
    // The client goes on using the URL it was given, so the new process has to listen on the same
    // port.
    const int port = server.port();
    server.stop();
    // Waiting for the error makes sure the client has noticed the loss before the next emit;
    // otherwise that emit could still go to the old connection.
    ASSERT_TRUE(queue.runUntil([&] { return !recorder.errors.empty(); }));
    // Emitted while the server is away: sent once the namespace is joined again.
    client->emit("echo", R"("queued")");
    ASSERT_TRUE(server.start("socketio_server.js", {std::to_string(port)})) << server.error();
    ASSERT_TRUE(waitForLog(recorder, "reconnect"));
    ASSERT_TRUE(waitForMessages(recorder, 1));
    EXPECT_EQ(recorder.messages[0], R"("queued")");
    EXPECT_EQ(recorder.count("connect"), 2u);
    EXPECT_EQ(recorder.count("reconnect"), 1u);
    // A lost connection is reported through onError; onClose is kept for a channel that will not
    // return.
    EXPECT_EQ(recorder.count("onClose"), 0u);
    // "reconnect" follows the second "connect".
    EXPECT_EQ(std::find(recorder.log.begin(), recorder.log.end(), "reconnect")[-1], "connect");
}

TEST_F(SocketIOClientTest, SilentServerIsDetectedByTheHeartbeat) {
    Recorder recorder;
    auto client = open("/silent", recorder);
    ASSERT_TRUE(waitForLog(recorder, "connect"));
    // Nothing closes the connection here, so the missing pings are the only sign of trouble. The
    // 3000 ms limit leaves ample room over the 500 ms after which the client should give up.
    server.pause();
    // Ping interval 300 ms plus ping timeout 200 ms on the test server.
    ASSERT_TRUE(
        queue.runUntil([&] { return !recorder.errors.empty(); }, std::chrono::milliseconds(3000)));
    EXPECT_NE(recorder.errors[0].find("heartbeat"), std::string::npos) << recorder.errors[0];
    // The server must run again before the wait, since a paused process cannot answer the new
    // handshake.
    server.resume();
    ASSERT_TRUE(waitForLog(recorder, "reconnect"));
}

TEST_F(SocketIOClientTest, ExplicitDisconnectLeavesAndDeliversNothingMore) {
    Recorder leaver;
    auto client = open("/leave", leaver);
    ASSERT_TRUE(waitForLog(leaver, "connect"));
    client->emit("echo", "1");
    client->disconnect();
    // Emitted after the leave, so it must neither reach the server nor bring the channel back.
    client->emit("echo", "2");

    Recorder observer;
    auto watcher = open("/watch", observer);
    watcher->emit("stats", R"("/leave")");
    // This wait runs the queue that both clients share, so anything still posted for the leaver
    // would reach its log before the comparison below.
    ASSERT_TRUE(waitForMessages(observer, 1));
    rapidjson::Document stats = parse(observer.messages[0]);
    EXPECT_STREQ(stats["lastDisconnectReason"].GetString(), "client namespace disconnect");
    EXPECT_EQ(stats["connected"].GetInt(), 0);
    // No echo and no onClose: a client that leaves by its own choice is not told about it.
    EXPECT_EQ(leaver.log, (std::vector<std::string>{"onConnect", "connect"}));
}

TEST_F(SocketIOClientTest, EveryEmitCarriesTheChannelsSequenceNumberAndIsAcknowledged) {
    Recorder recorder;
    auto client = open("/numbered", recorder);
    for (const char* json : {"1", R"({"a":2})", R"("three")"}) {
        client->emit("echo", json);
    }
    ASSERT_TRUE(waitForMessages(recorder, 3));
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"1", R"({"a":2})", R"("three")"}));
    client->emit("stats", R"("/numbered")");
    ASSERT_TRUE(waitForMessages(recorder, 4));
    rapidjson::Document stats = parse(recorder.messages[3]);
    // The "stats" emit is itself the fourth. The echoes above equal the bare payloads, so the
    // number travels beside the data and not inside it.
    EXPECT_EQ(sequencesIn(stats), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_TRUE(stats["auth"]["channel"].IsString());
    EXPECT_EQ(std::string(stats["auth"]["channel"].GetString()).size(), 16u);
}

// On the main thread's loop: no worker; the socket, its timers and the deliveries run while the
// loop waits. The order holds, a message over many reads arrives whole, a reconnection sends again
// what was not acknowledged, and a client destroyed mid-connect, or by its own callback, leaves
// nothing that fires later.
TEST_F(SocketIOClientTest, OnTheMainLoopTheChannelWorksWithoutAWorker) {
    // Declared before the clients so that it outlives them. Nothing moves on it until runUntil is
    // called, so the twenty emits below are all made before the connection is up.
    platform::NetworkLoop loop;
    auto runUntil = [&](const std::function<bool()>& done) {
        return runLoopUntil(loop, done);
    };
    Recorder recorder;
    auto client = BeastSocketIOClient::connect(url("/loop"), &recorder, loop);
    recorder.follow(*client);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(client->emit("echo", std::to_string(i)));
    }
    ASSERT_TRUE(runUntil([&] { return recorder.messages.size() == 20; }));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(recorder.messages[i], std::to_string(i));
    }
    EXPECT_EQ(recorder.log.front(), "onConnect");
    ASSERT_TRUE(runUntil([&] { return client->waitingForAcknowledgement() == 0; }));
    // Larger than one read takes: the rest is read without waiting for more to arrive.
    const std::string large = "\"" + std::string(300 * 1024, 'x') + "\"";
    ASSERT_TRUE(client->emit("echo", large));
    ASSERT_TRUE(runUntil([&] { return recorder.messages.size() == 21; }));
    // A plain comparison in EXPECT_TRUE keeps 300 KiB of text out of a failure report.
    EXPECT_TRUE(recorder.messages[20] == large);

    client->emit("kick", "");
    ASSERT_TRUE(runUntil([&] { return recorder.count("disconnect:io server disconnect") == 1; }));
    client.reset();

    Recorder gone;
    auto early = BeastSocketIOClient::connect(url("/gone"), &gone, loop);
    early->emit("echo", "1");
    // Destroyed before the loop has run even once since connect, so the attempt is still under
    // way; the loop below must then deliver nothing to its recorder.
    early.reset();
    Recorder self;
    std::unique_ptr<BeastSocketIOClient> selfClosing =
        BeastSocketIOClient::connect(url("/self"), &self, loop);
    // The handler holds the variable by reference and resets it, so the client is destroyed while
    // its own callback is still running. The wait ends once the pointer is null.
    selfClosing->on("connect", [&](SocketIOClient&, const std::string&) { selfClosing.reset(); });
    ASSERT_TRUE(runUntil([&] { return selfClosing == nullptr; }));
    // Keeps the loop running for a while, so that a timer or a read left behind by either client
    // would have the time to fire.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        loop.waitFor(0.05);
    }
    EXPECT_TRUE(gone.log.empty());
    EXPECT_TRUE(self.messages.empty());
}

// An emit made just before the client goes (a program ending right after its last move) still
// reaches the server ahead of the leave, on a worker thread and on the main loop alike, whether
// the client is disconnected first or only destroyed.
TEST_F(SocketIOClientTest, AnEmitJustBeforeTheClientGoesReachesTheServer) {
    struct Case {
        const char* path;
        bool onLoop;
        bool disconnectFirst;
    };
    // Both ways of running, each with and without an explicit disconnect. Every case has its own
    // namespace, so the server's figures for one do not mix with those of another.
    const Case cases[] = {{"/last-worker", false, false},
                          {"/last-worker-disconnected", false, true},
                          {"/last-loop", true, false},
                          {"/last-loop-disconnected", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        platform::NetworkLoop loop;
        Recorder recorder;
        auto client = c.onLoop ? BeastSocketIOClient::connect(url(c.path), &recorder, loop)
                               : open(c.path, recorder);
        client->emit("echo", "1");
        // Waiting for the first echo makes sure the namespace is joined, so the second emit is
        // made on a working channel and directly before the end.
        auto echoed = [&] {
            return !recorder.messages.empty();
        };
        ASSERT_TRUE(c.onLoop ? runLoopUntil(loop, echoed) : queue.runUntil(echoed));
        client->emit("echo", "2");
        if (c.disconnectFirst) {
            client->disconnect();
        }
        client.reset();
        // After this point the test runs only the queue, so what the client left on the loop has
        // to go out here. In the worker cases no client was put on this loop.
        loop.finish(1.0);

        Recorder observer;
        auto watcher = open("/watch", observer);
        watcher->emit("stats", "\"" + std::string(c.path) + "\"");
        ASSERT_TRUE(waitForMessages(observer, 1));
        rapidjson::Document stats = parse(observer.messages[0]);
        EXPECT_EQ(sequencesIn(stats), (std::vector<int>{1, 2}));
        const rapidjson::Value& reason = stats["lastDisconnectReason"];
        // The fallback "none" keeps GetString from being called on a value that is not a string.
        // The std::string on the other side makes this a comparison of text, not of pointers.
        EXPECT_EQ(reason.IsString() ? reason.GetString() : "none",
                  std::string("client namespace disconnect"));
    }
}

TEST_F(SocketIOClientTest, DestroyingTheClientMidConnectIsClean) {
    Recorder recorder;
    {
        auto client = open("/gone", recorder);
        client->emit("echo", "1");
    }
    // The recorder lives outside the block above, and the queue runs only after the client is
    // gone, so any delivery posted before the end gets its chance here and must be dropped.
    queue.runFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(recorder.log.empty());
}

} // namespace
