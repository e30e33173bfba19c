// The desktop push plug-in against a push server that floods it (hostile_push_server.js): a
// field or an event beyond the parser's limits drops the stream with one log line, the plug-in
// opens a new one, and a message sent on that one still arrives.
#include "interop/support/MainQueue.h"
#include "interop/support/NodeProcess.h"
#include "platform/net/http/CurlHttpClient.h"
#include "platform/push/DesktopPushPlugin.h"
#include "support/engine/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(HostilePushStreamTest, AnEndlessFieldOrEventIsDroppedAndTheStreamOpensAgain) {
    interop::NodeProcess server;
    ASSERT_TRUE(server.start("hostile_push_server.js")) << server.error();
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    interop::MainQueue queue;
    support::LogCapture log;
    std::vector<std::string> delivered;
    {
        platform::DesktopPushPlugin plugin(base, queue.poster());
        plugin.setNativeCallback([&](const std::string& message) { delivered.push_back(message); });
        plugin.start();
        // Two dropped streams and the plug-in's pauses of 1 s and 2 s before the third.
        ASSERT_TRUE(queue.runUntil([&] { return !delivered.empty(); }, 20s));
        EXPECT_EQ(plugin.callStringFuncWithParam("getGcmMessage", {}), delivered.front());
    }
    EXPECT_EQ(delivered,
              std::vector<std::string>{R"({"action":"challenge","game_id":"g3","user_name":"Rudi"})"});

    platform::CurlHttpClient http(queue.poster());
    auto request = std::make_shared<platform::HttpRequest>();
    request->url = base + "/stats";
    std::string body;
    request->completion = [&](platform::HttpRequest&, platform::HttpResponse& response) {
        body = response.body;
    };
    http.send(request);
    ASSERT_TRUE(queue.runUntil([&] { return !body.empty(); }));
    rapidjson::Document stats;
    stats.Parse(body.c_str(), body.size());
    ASSERT_TRUE(stats.IsObject()) << body;
    EXPECT_EQ(stats["connections"].GetInt(), 3);
    EXPECT_TRUE(stats["closed"][0].GetBool() && stats["closed"][1].GetBool())
        << "the flooding streams were dropped by the client";

    const auto dropped = std::count_if(log.lines.begin(), log.lines.end(), [](const auto& line) {
        return line.find("push: dropped the event stream") != std::string::npos;
    });
    EXPECT_EQ(dropped, 2) << "one line for each dropped stream";
}

} // namespace
