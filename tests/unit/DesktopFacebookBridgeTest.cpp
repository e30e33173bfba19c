/*
 * Checks the desktop Facebook bridge against a fake HTTP client: login, Graph calls, app requests
 * and the dropping of callbacks. A test makes a call, inspects the request in http.sent, then
 * supplies the reply by hand, which runs the callback. Refused paths never reach the client; their
 * answer goes through the posted queue and arrives when nextTurn runs it. Graph tests that need a
 * token call logIn first.
 */
#include "platform/facebook/DesktopFacebookBridge.h"
#include "support/FakeHttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

using platform::DesktopFacebookBridge;

// The whole line must match, name and value together.
bool hasHeader(const platform::HttpRequest& request, const std::string& line) {
    return std::find(request.headers.begin(), request.headers.end(), line) != request.headers.end();
}

TEST(GraphPath, EncodesSegmentsAndRefusesDotSegments) {
    // An escape that is already valid stays as it is, so "%2F" is not encoded twice, while a "%"
    // without two hex digits after it becomes "%25". Three encoded dots pass, because only one or
    // two dots make a dot segment.
    const std::pair<std::string, std::string> good[] = {
        {"/me", "/me"},
        {"/me/friends", "/me/friends"},
        {"/1001", "/1001"},
        {"/a b?c#d", "/a%20b%3Fc%23d"},
        {"/a%2Fb", "/a%2Fb"},
        {"/100%", "/100%25"},
        {"/a%zz%4", "/a%25zz%254"},
        {"/%2e%2e%2e", "/%2e%2e%2e"},
    };
    for (const auto& [path, encoded] : good) {
        std::string out;
        ASSERT_TRUE(platform::encodeGraphPath(path, out)) << path;
        EXPECT_EQ(out, encoded);
    }
    // Refused are an empty path, one without a leading slash, and any segment of one or two dots,
    // whether the dots are plain, encoded or mixed: "/.%2e" means the same as "/..".
    for (const char* bad :
         {"", "me", "/../dev/login", "/me/.", "/me/../x", "/%2e%2e/dev/login", "/%2E.", "/.%2e"}) {
        std::string out;
        EXPECT_FALSE(platform::encodeGraphPath(bad, out)) << bad;
    }
    // The pair given second comes out first, as the expected order follows the keys; "&" and "="
    // inside a key or value are escaped so they cannot split the query.
    EXPECT_EQ(platform::encodeQuery({{"fields", "picture.width(50).height(50)"}, {"a&b", "c=d"}}),
              "a%26b=c%3Dd&fields=picture.width%2850%29.height%2850%29");
}

// The bridge is declared after the client and the queue it refers to, so it is built after them
// and destroyed before them.
class DesktopFacebookBridgeTest : public ::testing::Test {
protected:
    // Runs what the bridge posted, as the next main-thread turn does.
    void nextTurn() {
        // The queue is emptied before anything runs, so a function that posts another leaves it
        // for the next turn and does not change the vector being looped over.
        auto turn = std::move(posted);
        posted.clear();
        for (auto& f : turn) {
            f();
        }
    }

    FakeHttpClient http;
    std::vector<std::function<void()>> posted;
    DesktopFacebookBridge bridge{
        http, [this](std::function<void()> f) { posted.push_back(std::move(f)); },
        "http://127.0.0.1:3000/graph", "a"};

    void logIn() {
        bridge.login("user_friends", [](int, const std::string&) {});
        // The reply arrives at once, so the bridge holds the token "EAADsecret" when this returns.
        http.answerLast(200, R"({"access_token":"EAADsecret","user_id":"a",
                                 "permissions":"public_profile,user_friends"})");
    }
};

TEST_F(DesktopFacebookBridgeTest, LoginSignsInTheLocalUserAndHidesTheToken) {
    // -5 is a code no reply here produces, so a callback that never ran cannot pass for success.
    int code = -5;
    std::string text;
    bridge.login("user_friends,user_location", [&](int c, const std::string& t) {
        code = c;
        text = t;
    });
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url, "http://127.0.0.1:3000/graph/dev/login");
    EXPECT_EQ(http.sent[0]->body, R"({"permissions":"user_friends,user_location","user_id":"a"})");
    // Sending the request is not enough; the bridge counts as logged in only after the reply has
    // brought a token.
    EXPECT_FALSE(bridge.isLoggedIn());
    http.answerLast(200, R"({"access_token":"EAADsecret","user_id":"a","permissions":"p1,p2"})");
    EXPECT_EQ(code, 0);
    // The text handed to the caller must not contain the token, which is available through
    // getAccessToken.
    EXPECT_EQ(text.find("EAADsecret"), std::string::npos);
    EXPECT_TRUE(bridge.isLoggedIn());
    EXPECT_EQ(bridge.getAccessToken(), "EAADsecret");
    EXPECT_EQ(bridge.getUserID(), "a");
    EXPECT_EQ(bridge.getPermissionList(), "p1,p2");
    bridge.logout();
    EXPECT_FALSE(bridge.isLoggedIn());
    EXPECT_EQ(bridge.getAccessToken(), "");
}

TEST_F(DesktopFacebookBridgeTest, FailedLoginsReportACode) {
    // The four failures are an HTTP error, no connection, a body that is not JSON, and valid JSON
    // without a token; the last two show that status 200 alone does not mean success.
    const std::pair<long, std::string> cases[] = {
        {400, R"({"error":{"message":"bad"}})"}, {-1, ""}, {200, "not json"}, {200, "{}"}};
    for (const auto& [status, body] : cases) {
        // Starts at the success value, so the check below fails if the callback does not run.
        int code = 0;
        bridge.login("x", [&](int c, const std::string&) { code = c; });
        http.answerLast(status, body);
        EXPECT_NE(code, 0) << status << " " << body;
        EXPECT_FALSE(bridge.isLoggedIn());
    }
}

TEST_F(DesktopFacebookBridgeTest, GraphGetCarriesTheTokenInAHeaderOnly) {
    logIn();
    int code = -5;
    std::string reply;
    bridge.api("/me", {{"fields", "id,first_name"}}, [&](int c, const std::string& t) {
        code = c;
        reply = t;
    });
    const auto& request = *http.sent.back();
    EXPECT_EQ(request.url, "http://127.0.0.1:3000/graph/me?fields=id%2Cfirst_name");
    // The token belongs in the Authorization header, since a URL is more easily logged or stored
    // along the way.
    EXPECT_EQ(request.url.find("EAADsecret"), std::string::npos);
    EXPECT_TRUE(hasHeader(request, "Authorization: Bearer EAADsecret"));
    http.answerLast(200, R"({"id":"a"})");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(reply, R"({"id":"a"})");

    // An HTTP error status is passed on as the code, while the client's -1 is translated to
    // NO_CONNECTION.
    bridge.api("/nobody", {}, [&](int c, const std::string&) { code = c; });
    http.answerLast(404, "{}");
    EXPECT_EQ(code, 404);
    bridge.api("/me", {}, [&](int c, const std::string&) { code = c; });
    http.answerLast(-1);
    EXPECT_EQ(code, DesktopFacebookBridge::NO_CONNECTION);

    bridge.api("/a%2Fb", {}, [](int, const std::string&) {});
    EXPECT_EQ(http.sent.back()->url, "http://127.0.0.1:3000/graph/a%2Fb") << "one segment";
}

TEST_F(DesktopFacebookBridgeTest, ARefusedPathAnswersOnALaterTurn) {
    const std::size_t before = http.sent.size();
    std::vector<int> codes;
    // Empty until api has returned. A callback run from inside api would find it empty and fail,
    // which is how the test tells a later answer from an immediate one.
    std::optional<int> storedId;
    const int id = bridge.api("/../dev/login", {}, [&](int c, const std::string& text) {
        EXPECT_TRUE(storedId.has_value()) << "the caller has its id first";
        EXPECT_NE(text.find("\"error\""), std::string::npos);
        codes.push_back(c);
    });
    storedId = id;
    EXPECT_EQ(http.sent.size(), before) << "a dot segment is never sent";
    EXPECT_TRUE(codes.empty());
    nextTurn();
    EXPECT_EQ(codes, std::vector<int>{400});

    // Two more refusals are queued, then one is dropped by its id and the other by clearing all.
    // The turn still runs both posted functions, but neither may add a code, so the count stays at
    // the 1 from the first refusal.
    const int dropped =
        bridge.api("/..", {}, [&](int c, const std::string&) { codes.push_back(c); });
    bridge.deleteRequestCallback(dropped);
    bridge.api("/.", {}, [&](int c, const std::string&) { codes.push_back(c); });
    bridge.clearRequestCallbacks();
    nextTurn();
    EXPECT_EQ(codes.size(), 1u) << "dropped callbacks stay dropped";
}

TEST_F(DesktopFacebookBridgeTest, ARefusalPostedBeforeTheBridgeWentDoesNothing) {
    // Declared outside the inner scope so that the posted function survives the bridge.
    std::vector<std::function<void()>> turn;
    int calls = 0;
    {
        DesktopFacebookBridge gone(
            http, [&](std::function<void()> f) { turn.push_back(std::move(f)); }, "http://g", "a");
        gone.api("/..", {}, [&](int, const std::string&) { ++calls; });
    }
    ASSERT_EQ(turn.size(), 1u);
    // Runs after the bridge is destroyed, so the posted function has to find out that the bridge
    // is gone without touching it.
    turn.front()();
    EXPECT_EQ(calls, 0);
}

TEST_F(DesktopFacebookBridgeTest, AppRequestPostsTheParameters) {
    logIn();
    std::string reply;
    bridge.appRequest({{"message", "Ayo main!"}, {"to", "1001,1002"}},
                      [&](int, const std::string& t) { reply = t; });
    // The path "/me/apprequests" is supplied by the bridge; the caller passes only the parameters,
    // which travel in the body as JSON.
    EXPECT_EQ(http.sent.back()->url, "http://127.0.0.1:3000/graph/me/apprequests");
    EXPECT_EQ(http.sent.back()->body, R"({"message":"Ayo main!","to":"1001,1002"})");
    http.answerLast(200, R"({"request":"5000001","to":["1001","1002"]})");
    EXPECT_EQ(reply, R"({"request":"5000001","to":["1001","1002"]})");
}

TEST_F(DesktopFacebookBridgeTest, DroppedCallbacksCancelTheirRequests) {
    logIn();
    int calls = 0;
    auto count = [&](int, const std::string&) {
        ++calls;
    };
    const int a = bridge.api("/me", {}, count);
    // The request is kept so it can still be answered after its cancellation, as a reply already
    // on its way might be.
    const auto requestA = http.sent.back();
    const int b = bridge.api("/me", {}, count);
    const auto requestB = http.sent.back();
    bridge.api("/me", {}, count);
    const auto requestC = http.sent.back();

    bridge.deleteRequestCallback(a);
    EXPECT_TRUE(http.wasCancelled(requestA));
    http.answer(requestA, 200, "{}");
    // 999 was not handed out in this test; an unknown id in the list must not stop b from being
    // dropped.
    bridge.deleteRequestCallbacks({b, 999});
    http.answer(requestB, 200, "{}");
    EXPECT_EQ(calls, 0);
    bridge.clearRequestCallbacks();
    // The third request is dropped only by the clear, so with this late answer all three ways of
    // dropping are covered and the shared count is still 0.
    http.answer(requestC, 200, "{}");
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(http.wasCancelled(requestC));
}

} // namespace
