// The Socket.IO session's decisions, driven by hand: frames in, time passing, what it asks for.
#include "platform/net/socketio/SocketIOSession.h"
#include "platform/net/socketio/SocketIOPacket.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::SocketIOOptions;
using platform::SocketIOSession;
using State = SocketIOSession::State;

// Writes down what the session asks for.
class Recorder : public platform::SocketIOSessionOutput {
public:
    void openConnection() override { ++opened; }
    void write(std::string frame) override { written.push_back(std::move(frame)); }
    // Only the latest value is kept, so a test sees the timeout in force, not how often it was
    // set.
    void setIdleTimeout(std::chrono::milliseconds timeout) override { idle = timeout; }
    void dropConnection() override { ++dropped; }
    void closeConnection() override { ++closedConnections; }
    void joined(bool again) override { joins.push_back(again); }
    // Name and data are joined by a space, so one string comparison covers both: "message" with
    // {"a":1} becomes message {"a":1}.
    void event(std::string name, std::string data) override { events.push_back(name + " " + data); }
    void error(std::string text) override { errors.push_back(std::move(text)); }
    void closed(std::string reason) override { closedFor = std::move(reason); }

    int opened = 0;
    int dropped = 0;
    int closedConnections = 0;
    std::vector<std::string> written;
    std::chrono::milliseconds idle{0};
    std::vector<bool> joins;
    std::vector<std::string> events;
    std::vector<std::string> errors;
    // Stays empty until the session reports a reason; the leave test relies on that to show that
    // none was given.
    std::string closedFor;
};

// Builds a payload with the real encoder. It passes neither an acknowledgement id nor a sequence
// number, so both numbers in the frames the tests expect come from the session. A failed encoding
// marks the test as failed but still returns, as EXPECT does not stop it.
std::string payload(const std::string& event, const std::string& json) {
    std::string out;
    EXPECT_TRUE(platform::encodeSocketIOEventPayload(event, json, out));
    return out;
}

class SocketIOSessionTest : public ::testing::Test {
protected:
    // The back-off bounds are fixed here because several tests rely on them: the first wait is at
    // most 1.5 s, so advancing 2000ms is sure to reach the next attempt.
    SocketIOSessionTest() {
        options.reconnectDelayMin = 1000ms;
        options.reconnectDelayMax = 8000ms;
    }

    // Creates and starts the session on first use, so a test sets its options before its first
    // call of this or of any helper that goes through it. Starting asks for a connection at once,
    // which makes opened 1.
    SocketIOSession& session() {
        if (!_session) {
            _session = std::make_unique<SocketIOSession>("/7", options, out, "c0ffee", 1);
            _session->start(now);
        }
        return *_session;
    }

    void frame(const std::string& text) { session().onFrame(text, false, now); }

    // Handshake and join with the given heartbeat.
    void join(const std::string& interval = "25000", const std::string& timeout = "20000") {
        // Plays the server's half only: the Engine.IO handshake, then the reply that admits the
        // client to /7. The session writes its own connect packet between the two. After a loss,
        // the back-off has to pass first so that a new attempt is open.
        frame("0{\"sid\":\"s\",\"pingInterval\":" + interval + ",\"pingTimeout\":" + timeout + "}");
        frame("40/7,{\"sid\":\"n\"}");
    }

    // Lets time pass, acting on each deadline on the way.
    void advance(std::chrono::milliseconds time) {
        const auto until = now + time;
        // The deadline is read again on each turn because onTimer may set another one within the
        // same span. With nothing pending the deadline is the clock's maximum, which ends the
        // loop.
        while (session().nextDeadline() <= until) {
            // A deadline already in the past must not turn the clock back.
            now = std::max(now, session().nextDeadline());
            session().onTimer(now);
        }
        now = until;
    }

    SocketIOOptions options;
    Recorder out;
    // The tests' only clock. It moves by hand, so minutes of back-off cost no real time and each
    // deadline can be hit to the millisecond.
    SocketIOSession::Clock::time_point now{};

private:
    // Private, so that tests reach the session only through session(), which guarantees that it is
    // started.
    std::unique_ptr<SocketIOSession> _session;
};

TEST_F(SocketIOSessionTest, TheConnectPacketCarriesTheAuthMembersAfterTheChannel) {
    // The auth data brings a channel of its own, which must lose to the session's c0ffee, and a
    // token with a quote and a backslash, which must arrive escaped.
    options.auth = {{"userId", "100001"}, {"token", "EA\"x\\"}, {"channel", "forged"}};
    session();
    join();
    ASSERT_FALSE(out.written.empty());
    EXPECT_EQ(out.written[0], R"(40/7,{"channel":"c0ffee","token":"EA\"x\\","userId":"100001"})");
}

TEST_F(SocketIOSessionTest, JoinsWithTheChannelNameAndAnswersPings) {
    EXPECT_EQ(out.opened, 0);
    session();
    EXPECT_EQ(out.opened, 1);
    join();
    EXPECT_EQ(session().state(), State::Joined);
    ASSERT_EQ(out.written.size(), 1u);
    EXPECT_EQ(out.written[0], "40/7,{\"channel\":\"c0ffee\"}");
    // The idle timeout is the ping interval plus the ping timeout: 25000 + 20000.
    EXPECT_EQ(out.idle, 45000ms);
    EXPECT_EQ(out.joins, std::vector<bool>{false});
    frame("2");
    EXPECT_EQ(out.written.back(), "3");
    frame("42/7,[\"message\",{\"a\":1}]");
    // Another namespace on the same connection; its event must not reach the output.
    frame("42/8,[\"message\",{\"other\":1}]");
    // An event named like one of the protocol's own is not passed on, yet its id 5 is still
    // acknowledged, with an empty argument list.
    frame("42/7,5[\"connect\"]");
    EXPECT_EQ(out.events, std::vector<std::string>{"message {\"a\":1}"});
    EXPECT_EQ(out.written.back(), "43/7,5[]");
}

TEST_F(SocketIOSessionTest, ClampsTheServersHeartbeatWithOneLogLineEach) {
    // Each row gives the server's two values, the idle timeout that results and the number of log
    // lines. Two zeros are raised to 2000 ms together. An interval of a day is cut to 60000, and
    // 60000 + 20000 gives 80000; a timeout of a day is cut likewise, and 25000 + 60000 gives
    // 85000. The last row lies within the limits, so both values stand and nothing is logged.
    struct Case {
        const char* interval;
        const char* timeout;
        std::chrono::milliseconds idle;
        size_t lines;
    } cases[] = {
        {"0", "0", 2000ms, 2},
        {"86400000", "20000", 80000ms, 1},
        {"25000", "86400000", 85000ms, 1},
        {"1000", "60000", 61000ms, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval + std::string(" ") + c.timeout);
        Recorder recorder;
        SocketIOSession s("/7", options, recorder, "id", 1);
        s.start(now);
        // Begins after the start, so that only lines from the handshake onwards are counted.
        support::LogCapture log;
        s.onFrame("0{\"pingInterval\":" + std::string(c.interval) +
                      ",\"pingTimeout\":" + c.timeout + "}",
                  false, now);
        // The reply carries no body at all, and the session still joins.
        s.onFrame("40/7,", false, now);
        EXPECT_EQ(recorder.idle, c.idle);
        EXPECT_EQ(log.lines.size(), c.lines);
        for (const std::string& line : log.lines) {
            EXPECT_NE(line.find("is taken as"), std::string::npos) << line;
        }
        // A silent server is lost once the clamped heartbeat has passed.
        s.onTimer(now + c.idle - 1ms);
        EXPECT_EQ(s.state(), State::Joined);
        // The deadline itself already counts as lost; one millisecond earlier the session was
        // still joined.
        s.onTimer(now + c.idle);
        EXPECT_EQ(s.state(), State::Waiting);
        ASSERT_FALSE(recorder.errors.empty());
        EXPECT_EQ(recorder.errors.back(), "no heartbeat from the server; reconnecting");
    }
}

TEST_F(SocketIOSessionTest, BackOffGrowsUntilAConnectionStaysHealthy) {
    options.healthyAfter = 10000ms;
    std::vector<std::chrono::milliseconds> waits;
    // One round: join, stay joined for the given time, lose the connection, and record how long
    // the session waits before it asks for the next one. That new attempt stays open for the
    // following round.
    auto dropAfterJoin = [&](std::chrono::milliseconds healthyFor) {
        // This heartbeat allows 2000 ms of silence, so a ping every 500 ms keeps the session
        // joined throughout.
        join("1000", "1000");
        for (auto left = healthyFor; left > 0ms; left -= 500ms) {
            frame("2");
            advance(500ms);
        }
        session().onConnectionLost("connection lost: reset", now);
        const auto start = now;
        // Read after the loss, so the loop below ends at the first new request for a connection.
        const int opened = out.opened;
        while (out.opened == opened) {
            // The wait is measured in steps of 10 ms and may come out up to that much too long,
            // which is why the upper bounds below are 1510 and not 1500.
            advance(10ms);
        }
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
    };
    for (int i = 0; i < 4; ++i) {
        dropAfterJoin(0ms);
    }
    // The fifth loss comes after 9.5 s, just short of healthyAfter, and still waits at the cap;
    // the sixth comes after the full 10 s and starts again from 1 s.
    dropAfterJoin(9500ms);
    dropAfterJoin(10000ms);
    ASSERT_EQ(waits.size(), 6u);
    // Doubling from 1 s with up to half of it either way: 0.5-1.5, 1-3, 2-6, 4-8 (capped).
    EXPECT_LE(waits[0], 1510ms);
    EXPECT_GE(waits[3], 4000ms);
    EXPECT_GE(waits[4], 4000ms) << "9.5 s joined is not yet healthy";
    EXPECT_LE(waits[5], 1510ms) << "10 s joined resets the back-off";
    // Only the first join of a session reports false; the rejoins report true.
    EXPECT_EQ(out.joins, (std::vector<bool>{false, true, true, true, true, true}));
    EXPECT_EQ(out.errors.size(), 6u);
}

TEST_F(SocketIOSessionTest, EmitsAreAcknowledgedAndTheUnacknowledgedSentAgainInOrder) {
    session().emit(payload("joinGame", "{\"side\":\"a\"}"));
    EXPECT_TRUE(out.written.empty()) << "queued until joined";
    join();
    session().emit(payload("message", "\"m2\""));
    session().emit(payload("message", "\"m3\""));
    // The number before the bracket is the acknowledgement id, counted from 0; the last array
    // element is the sequence number, counted from 1. The emit made before joining leaves first,
    // right after the connect packet.
    const std::vector<std::string> first = {
        "40/7,{\"channel\":\"c0ffee\"}", "42/7,0[\"joinGame\",{\"side\":\"a\"},1]",
        "42/7,1[\"message\",\"m2\",2]", "42/7,2[\"message\",\"m3\",3]"};
    EXPECT_EQ(out.written, first);
    // Ids 0 and 2 settle joinGame and m3, out of order. Id 9 was never sent and /8 is another
    // namespace, so both are ignored and only m2 remains.
    frame("43/7,0[]");
    frame("43/7,2[]");
    frame("43/7,9[]");
    frame("43/8,1[]");
    EXPECT_EQ(session().unacknowledged(), 1u);

    session().onConnectionLost("connection lost: reset", now);
    // Emitted with no connection, so it must line up behind m2, which is still owed.
    session().emit(payload("message", "\"m4\""));
    out.written.clear();
    advance(2000ms);
    join();
    // Acknowledgement ids start again with the connection; sequence numbers go on.
    const std::vector<std::string> second = {"40/7,{\"channel\":\"c0ffee\"}",
                                             "42/7,0[\"message\",\"m2\",2]",
                                             "42/7,1[\"message\",\"m4\",4]"};
    EXPECT_EQ(out.written, second);
    EXPECT_EQ(out.joins, (std::vector<bool>{false, true}));
}

TEST_F(SocketIOSessionTest, EmitsBeyondTheWindowWaitAndAFullQueueRefusesNeverDrops) {
    options.maxUnacknowledged = 2;
    options.maxQueued = 3;
    // Nothing is joined yet, so all three wait and fill the queue; the fourth is refused with an
    // error and leaves the three untouched.
    for (const char* text : {"\"1\"", "\"2\"", "\"3\""}) {
        EXPECT_TRUE(session().emit(payload("message", text)));
    }
    EXPECT_FALSE(session().emit(payload("message", "\"4\"")));
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_NE(out.errors[0].find("refused an emit: 3 emits"), std::string::npos) << out.errors[0];
    join();
    EXPECT_EQ(out.written, (std::vector<std::string>{"40/7,{\"channel\":\"c0ffee\"}",
                                                     "42/7,0[\"message\",\"1\",1]",
                                                     "42/7,1[\"message\",\"2\",2]"}))
        << "two on the wire, the third waits";
    out.written.clear();
    // Settles the second emit before the first. One of two is then on the wire, so the third may
    // leave, under the next id, 2.
    frame("43/7,1[]");
    EXPECT_EQ(out.written, (std::vector<std::string>{"42/7,2[\"message\",\"3\",3]"}));
    // Gets sequence number 4, as the frame further down shows: the refused emit used none up.
    EXPECT_TRUE(session().emit(payload("message", "\"5\"")));
    EXPECT_EQ(session().settled(), 1u);

    // A lost connection sends the first two of the three again; the last waits for room.
    session().onConnectionLost("connection lost: reset", now);
    out.written.clear();
    advance(2000ms);
    join();
    EXPECT_EQ(out.written, (std::vector<std::string>{"40/7,{\"channel\":\"c0ffee\"}",
                                                     "42/7,0[\"message\",\"1\",1]",
                                                     "42/7,1[\"message\",\"3\",3]"}));
    // With one of the two acknowledged, the last emit leaves under id 2; the ids had restarted at
    // 0 with this connection.
    frame("43/7,0[]");
    frame("43/7,1[]");
    EXPECT_EQ(out.written.back(), "42/7,2[\"message\",\"5\",4]");
    frame("43/7,2[]");
    EXPECT_EQ(session().unacknowledged(), 0u);
    // Emits 1, 2, 3 and 5; the count carries on across the reconnect.
    EXPECT_EQ(session().settled(), 4u);
    EXPECT_EQ(out.errors.size(), 2u) << "the refusal and the lost connection, nothing dropped";
}

// A full window refills once half of it is acknowledged, the waiting emits leaving together;
// a new emit behind waiting ones waits too, so the order holds.
TEST_F(SocketIOSessionTest, AFullWindowRefillsAtHalfInOrder) {
    options.maxUnacknowledged = 4;
    join();
    out.written.clear();
    // Emits 1 to 4 take ids 0 to 3 and fill the window; 5, 6 and 7 wait.
    for (int i = 1; i <= 7; ++i) {
        EXPECT_TRUE(session().emit(payload("message", std::to_string(i))));
    }
    EXPECT_EQ(out.written.size(), 4u);
    out.written.clear();
    frame("43/7,0[]");
    EXPECT_TRUE(out.written.empty()) << "three of four still on the wire";
    EXPECT_TRUE(session().emit(payload("message", "8")));
    EXPECT_TRUE(out.written.empty()) << "behind the waiting ones";
    // Two of four are now on the wire, which is the half that triggers the refill: 5 and 6 leave
    // under ids 4 and 5, while 7 and 8 go on waiting.
    frame("43/7,1[]");
    EXPECT_EQ(out.written,
              (std::vector<std::string>{"42/7,4[\"message\",5,5]", "42/7,5[\"message\",6,6]"}));
    out.written.clear();
    // Id 2 leaves three on the wire and id 3 leaves two, so 7 and 8 go out. Ids 4 and 5 then
    // settle with nothing left to send, and ids 6 and 7 remain.
    for (const char* ack : {"43/7,2[]", "43/7,3[]", "43/7,4[]", "43/7,5[]"}) {
        frame(ack);
    }
    EXPECT_EQ(out.written,
              (std::vector<std::string>{"42/7,6[\"message\",7,7]", "42/7,7[\"message\",8,8]"}));
    EXPECT_EQ(session().unacknowledged(), 2u);
    EXPECT_TRUE(out.errors.empty());
}

TEST_F(SocketIOSessionTest, AnEmitBeyondTheQueuedBytesIsRefused) {
    const std::string big = payload("message", "\"" + std::string(60, 'x') + "\"");
    // Room for two big payloads and 20 bytes more: too little for a third, enough for the
    // one-digit emit, which is accepted although a refusal came before it.
    options.maxQueuedBytes = 2 * big.size() + 20;
    EXPECT_TRUE(session().emit(big));
    EXPECT_TRUE(session().emit(big));
    EXPECT_FALSE(session().emit(big));
    EXPECT_TRUE(session().emit(payload("message", "1")));
    // Emits that have not been sent yet count as unacknowledged too.
    EXPECT_EQ(session().unacknowledged(), 3u);
}

TEST_F(SocketIOSessionTest, NestingBombsInEveryPacketAreOrdinaryErrors) {
    // Two million brackets that are never closed; a parser that recursed once per level would run
    // out of stack.
    const std::string bomb(2'000'000, '[');
    support::LogCapture log;
    frame("0{\"pingInterval\":" + bomb);
    // A handshake that cannot be read costs only this attempt: the session waits and tries again.
    EXPECT_EQ(session().state(), State::Waiting);
    EXPECT_EQ(out.errors.back(), "bad Engine.IO handshake; reconnecting");
    advance(2000ms);
    join();
    // Once joined, broken packets are passed over: an event, an event with an id, a second connect
    // reply, an acknowledgement, a bare message and text with no packet type.
    for (const std::string& text : {"42/7,[\"message\"," + bomb, "42/7,3" + bomb, "40/7," + bomb,
                                    "43/7,0" + bomb, "4" + bomb, bomb}) {
        frame(text);
    }
    EXPECT_EQ(session().state(), State::Joined);
    EXPECT_TRUE(out.events.empty());
    // A refusal is final even when its message cannot be parsed.
    frame("44/7,{\"message\":" + bomb);
    EXPECT_EQ(session().state(), State::Closed);
    EXPECT_EQ(out.closedFor, "namespace refused");
    EXPECT_NE(out.errors.back().find("the server refused the namespace"), std::string::npos);
}

TEST_F(SocketIOSessionTest, EndsForGoodWhenTheServerLeavesOrRefuses) {
    join();
    frame("44/7,{\"message\":\"game is not live\"}");
    EXPECT_EQ(out.errors.back(), "the server refused the namespace: game is not live");
    EXPECT_EQ(out.closedFor, "namespace refused");
    EXPECT_EQ(out.closedConnections, 1);
    // A minute is far beyond the longest back-off of 8 s, so a reconnect would have shown as a
    // second open.
    advance(60000ms);
    EXPECT_EQ(out.opened, 1);

    Recorder other;
    SocketIOSession s("/7", options, other, "id", 1);
    s.start(now);
    s.onFrame("0{\"pingInterval\":100,\"pingTimeout\":100}", false, now);
    s.onFrame("40/7,", false, now);
    s.onFrame("41/7,", false, now);
    EXPECT_EQ(other.closedFor, "io server disconnect");
    // Once closed, an emit is not kept for later.
    s.emit(payload("message", "1"));
    EXPECT_EQ(s.unacknowledged(), 0u);
}

TEST_F(SocketIOSessionTest, AnAttemptThatDoesNotJoinInTimeIsLost) {
    options.connectTimeout = 3000ms;
    session();
    // The limit runs from the start of the attempt and is hit exactly at 3000 ms.
    advance(2999ms);
    EXPECT_EQ(session().state(), State::Connecting);
    advance(1ms);
    EXPECT_EQ(session().state(), State::Waiting);
    EXPECT_EQ(out.errors.back(), "timed out before joining the namespace; reconnecting");
    EXPECT_EQ(out.dropped, 1);
    // Leaving during the back-off closes at once and cancels the attempt that was due.
    session().leave(now);
    EXPECT_EQ(session().state(), State::Closed);
    advance(60000ms);
    EXPECT_EQ(out.opened, 1);
}

// A leave with emits on the wire disconnects only once the server acknowledged them (a server
// drops events that come together with the disconnect), or when the grace runs out; it takes no
// new emit and reports nothing meanwhile, and a connection lost while it waits ends it quietly.
TEST_F(SocketIOSessionTest, ALeaveWaitsForTheAcknowledgementsOfWhatWasEmitted) {
    const std::string disconnect = "41/7,";
    struct Case {
        const char* what;
        bool emitted;          // an emit is on the wire when leaving
        const char* then;      // "ack", "time", "lost" or "" (nothing happens)
        bool disconnectedLeft; // the disconnect was written by the end
    };
    const Case cases[] = {
        {"nothing emitted: at once", false, "", true},
        {"acknowledged", true, "ack", true},
        {"never acknowledged: after the grace", true, "time", true},
        {"the connection lost meanwhile", true, "lost", false},
    };
    options.leaveGrace = 500ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder seen;
        SocketIOSession s("/7", options, seen, "c0ffee", 1);
        s.start(now);
        s.onFrame("0{\"sid\":\"s\",\"pingInterval\":25000,\"pingTimeout\":20000}", false, now);
        s.onFrame("40/7,{\"sid\":\"n\"}", false, now);
        if (c.emitted) {
            ASSERT_TRUE(s.emit(payload("message", "\"last\"")));
        }
        s.leave(now);
        // With nothing to wait for, the leave is complete on return, so the checks below do not
        // apply.
        if (!c.emitted) {
            EXPECT_EQ(s.state(), State::Closed);
            EXPECT_EQ(seen.written.back(), disconnect);
            continue;
        }
        EXPECT_EQ(seen.written.back(), "42/7,0[\"message\",\"last\",1]") << "no disconnect yet";
        EXPECT_FALSE(s.emit(payload("message", "\"after\"")));
        // An event that arrives during the wait is swallowed.
        s.onFrame("42/7,[\"message\",{\"late\":1}]", false, now);
        EXPECT_TRUE(seen.events.empty());
        const std::string then = c.then;
        if (then == "ack") {
            s.onFrame("43/7,0[]", false, now + 10ms);
        } else if (then == "time") {
            // The grace is the nearest deadline, well ahead of the 45 s heartbeat.
            EXPECT_EQ(s.nextDeadline(), now + 500ms);
            s.onTimer(now + 499ms);
            // The state stays Joined while the leave waits, so the state alone does not tell that
            // one is under way.
            EXPECT_EQ(s.state(), State::Joined);
            s.onTimer(now + 500ms);
        } else {
            s.onConnectionLost("connection lost: reset", now + 10ms);
            EXPECT_EQ(seen.dropped, 1);
        }
        EXPECT_EQ(s.state(), State::Closed);
        EXPECT_EQ(seen.written.back() == disconnect, c.disconnectedLeft);
        // The connection is closed in order only when the disconnect was written; a lost one is
        // dropped instead.
        EXPECT_EQ(seen.closedConnections, c.disconnectedLeft ? 1 : 0);
        EXPECT_TRUE(seen.errors.empty());
        EXPECT_EQ(seen.closedFor, "");
        EXPECT_EQ(s.nextDeadline(), SocketIOSession::Clock::time_point::max());
    }
}

} // namespace
