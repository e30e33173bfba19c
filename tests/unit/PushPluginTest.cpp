/*
 * Tests the two halves of desktop push: the parser that turns a server-sent event stream into
 * events, and the plugin that answers calls by function name. The parser is fed text in chunks cut
 * at awkward places and reports each finished event to a callback. Its limits on line and event
 * size are tried at the edge and just past it. The plugin is built with an address where no server
 * answers, so what it returns comes from itself.
 */
#include "platform/push/DesktopPushPlugin.h"
#include "platform/push/SseParser.h"

#include <gtest/gtest.h>

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Feeds the chunks to one parser with its default limits, so state carries over from chunk to
// chunk. Only finished events are returned; an unfinished one at the end is lost with the parser.
Events parse(const std::vector<std::string>& chunks) {
    Events events;
    platform::SseParser parser([&](const std::string& event, const std::string& data) {
        events.emplace_back(event, data);
    });
    for (const auto& chunk : chunks) {
        EXPECT_TRUE(parser.feed(chunk));
    }
    return events;
}

TEST(SseParser, EventsAcrossChunksAndLineEndings) {
    // A chunk may end inside a field name or between the CR and LF of one line ending. Several
    // data lines are joined by a newline, and the blank line after them sends the event. Comments,
    // id and retry send nothing by themselves, a bare "data" sends an empty text, and the name
    // "ping" holds for its own event only, after which "message" applies again.
    const std::pair<std::vector<std::string>, Events> cases[] = {
        {{"data: {\"action\":\"challenge\"}\n\n"}, {{"message", "{\"action\":\"challenge\"}"}}},
        {{"da", "ta: a", "b\n", "\n"}, {{"message", "ab"}}},
        {{"data: one\r\ndata: two\r\n\r\n"}, {{"message", "one\ntwo"}}},
        {{"data: x\r", "\n\r\n"}, {{"message", "x"}}},
        {{": keep-alive\n\n", "event: ping\ndata: 1\n\n", "data:2\n\n"},
         {{"ping", "1"}, {"message", "2"}}},
        {{"id: 7\nretry: 100\n\n", "data: not yet"}, {}},
        {{"data\n\n"}, {{"message", ""}}},
    };
    for (const auto& [chunks, events] : cases) {
        EXPECT_EQ(parse(chunks), events) << chunks.front();
    }
}

TEST(SseParser, ALineOrAnEventBeyondItsLimitEndsTheParse) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        // Chunks accepted before the parse ends; all of them when it never does.
        std::size_t accepted;
        Events events;
    };
    const std::string field(16, 'x');
    // The parser below allows 16 characters a line and 20 an event. "data: " and ten letters make
    // exactly 16, and with sixteen letters 22. Ten digits, the joining newline and nine digits
    // make 20; ten and ten make 21. The line that never ends is refused as soon as its pieces pass
    // 16, without waiting for a line break.
    const Case cases[] = {
        {"a line at the limit",
         {"data: " + std::string(10, 'x') + "\n\n"},
         1,
         {{"message", std::string(10, 'x')}}},
        {"a line beyond it", {"data: " + field + "\n\n"}, 0, {}},
        {"a line that never ends", {"data: ", field, "data: 1\n\n"}, 1, {}},
        {"a comment beyond it", {": " + field + "\n", "data: 1\n\n"}, 0, {}},
        {"an event at its limit",
         {"data: 1234567890\ndata: 123456789\n\n"},
         1,
         {{"message", "1234567890\n123456789"}}},
        {"an event beyond it, line by line",
         {"data: ok\n\n", "data: 1234567890\n", "data: 1234567890\n", "\ndata: 1\n\n"},
         2,
         {{"message", "ok"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Events events;
        platform::SseParser parser(
            [&](const std::string& event, const std::string& data) {
                events.emplace_back(event, data);
            },
            16, 20);
        std::size_t accepted = 0;
        for (const std::string& chunk : c.chunks) {
            // Chunks after a refusal are still fed, to show that they are refused too and send no
            // event, even when they are well formed.
            accepted += parser.feed(chunk) ? 1 : 0;
        }
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(events, c.events);
        // The overflow text is empty exactly when no chunk was refused.
        EXPECT_EQ(parser.overflow().empty(), c.accepted == c.chunks.size());
        parser.reset();
        EXPECT_TRUE(parser.feed("data: again\n\n")) << "a reset parser starts over";
        // The callback outlives the reset, so the new event lands in the same list.
        EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"message", "again"}));
    }
}

TEST(DesktopPushPlugin, PendingMessageFromTheCommandLine) {
    std::vector<std::function<void()>> posted;
    // Posted functions are collected and not run, so the last check can show that these calls
    // posted nothing.
    platform::DesktopPushPlugin plugin(
        "http://127.0.0.1:9", [&](std::function<void()> f) { posted.push_back(std::move(f)); },
        R"({"action":"challenge","game_id":"g1"})");
    EXPECT_EQ(plugin.callStringFuncWithParam("getGcmMessage", {}),
              R"({"action":"challenge","game_id":"g1"})");
    // The message stays until it is cleared by name; afterwards it reads as an empty string, the
    // same result an unknown function name gives.
    plugin.callFuncWithParam("clearGcmMessage", {});
    EXPECT_EQ(plugin.callStringFuncWithParam("getGcmMessage", {}), "");
    EXPECT_EQ(plugin.callStringFuncWithParam("somethingElse", {}), "");
    EXPECT_TRUE(posted.empty());
}

TEST(DesktopPushPlugin, MakesItsRegistrationIdAtOnce) {
    // Nothing listens on the discard port: the id never waits for a push server.
    platform::DesktopPushPlugin plugin("http://127.0.0.1:9", [](std::function<void()>) {});
    // The id is read straight after start, with no waiting in between.
    plugin.start();
    const std::string id = plugin.callStringFuncWithParam("getRegId", {});
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(plugin.callStringFuncWithParam("getRegId", {}), id) << "one id per run";
    platform::DesktopPushPlugin other("http://127.0.0.1:9", [](std::function<void()>) {});
    EXPECT_NE(other.callStringFuncWithParam("getRegId", {}), id);
}

} // namespace
