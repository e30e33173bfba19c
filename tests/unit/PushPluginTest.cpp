#include "platform/push/DesktopPushPlugin.h"
#include "platform/push/SseParser.h"

#include <gtest/gtest.h>

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

Events parse(const std::vector<std::string>& chunks) {
    Events events;
    platform::SseParser parser([&](const std::string& event, const std::string& data) {
        events.emplace_back(event, data);
    });
    for (const auto& chunk : chunks) {
        parser.feed(chunk);
    }
    return events;
}

TEST(SseParser, EventsAcrossChunksAndLineEndings) {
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

TEST(DesktopPushPlugin, PendingMessageFromTheCommandLine) {
    std::vector<std::function<void()>> posted;
    platform::DesktopPushPlugin plugin(
        "http://127.0.0.1:9", [&](std::function<void()> f) { posted.push_back(std::move(f)); },
        R"({"action":"challenge","game_id":"g1"})");
    EXPECT_EQ(plugin.callStringFuncWithParam("getGcmMessage", {}),
              R"({"action":"challenge","game_id":"g1"})");
    plugin.callFuncWithParam("clearGcmMessage", {});
    EXPECT_EQ(plugin.callStringFuncWithParam("getGcmMessage", {}), "");
    EXPECT_EQ(plugin.callStringFuncWithParam("somethingElse", {}), "");
    EXPECT_TRUE(posted.empty());
}

TEST(DesktopPushPlugin, MakesItsRegistrationIdAtOnce) {
    // Nothing listens on the discard port: the id never waits for a push server.
    platform::DesktopPushPlugin plugin("http://127.0.0.1:9", [](std::function<void()>) {});
    plugin.start();
    const std::string id = plugin.callStringFuncWithParam("getRegId", {});
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(plugin.callStringFuncWithParam("getRegId", {}), id) << "one id per run";
    platform::DesktopPushPlugin other("http://127.0.0.1:9", [](std::function<void()>) {});
    EXPECT_NE(other.callStringFuncWithParam("getRegId", {}), id);
}

} // namespace
