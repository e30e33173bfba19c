/*
 * Tests the HTTP client against a Node server process on loopback. A test sends requests, and
 * their completions are posted to a queue and run only while the test runs that queue, so
 * callbacks and checks share one thread and need no lock. The fixture's completions move each
 * response into a map under its request's tag; a test waits for a tag or for a number of entries,
 * then reads the map. Tags within one test must differ, or the map never reaches the awaited size.
 */
#include "interop/support/MainQueue.h"
#include "interop/support/NodeProcess.h"
#include "platform/net/http/CurlHttpClient.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <thread>

namespace {

using platform::CurlHttpClient;
using platform::HttpMethod;
using platform::HttpRequest;
using platform::HttpResponse;

class HttpClientTest : public ::testing::Test {
protected:
    // One process serves the whole suite, and the fixture does nothing to reset it between tests.
    static void SetUpTestSuite() {
        server = new interop::NodeProcess;
        ASSERT_TRUE(server->start("http_server.js")) << server->error();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server->port()) + path;
    }

    // A request whose response is kept under its tag.
    std::shared_ptr<HttpRequest> make(const std::string& tag, std::string target,
                                      HttpMethod method = HttpMethod::Get) {
        auto request = std::make_shared<HttpRequest>();
        request->url = std::move(target);
        request->method = method;
        request->tag = tag;
        // The key is read before the response is moved: std::move is only a cast, and the move
        // itself happens in the assignment, after the entry has been looked up by response.tag.
        // Capturing this ties the request to the fixture, whose client is destroyed before the
        // map.
        request->completion = [this](HttpRequest&, HttpResponse& response) {
            responses[response.tag] = std::move(response);
        };
        return request;
    }

    std::shared_ptr<HttpRequest> send(const std::string& tag, std::string target) {
        auto request = make(tag, std::move(target));
        client.send(request);
        return request;
    }

    // Gives false when the answer did not come before runUntil gave up, so callers assert the
    // result before they read the entry.
    bool waitFor(const std::string& tag) {
        return queue.runUntil([&] { return responses.count(tag) != 0; });
    }

    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    static rapidjson::Document parse(const std::string& text) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        EXPECT_TRUE(document.IsObject()) << text;
        return document;
    }

    static interop::NodeProcess* server;
    // The order of these members matters. The client is built from the queue's poster, so the
    // queue comes first; members are destroyed in reverse, so the client goes while the map its
    // completions write to still exists.
    interop::MainQueue queue;
    std::map<std::string, HttpResponse> responses;
    CurlHttpClient client{queue.poster()};
};

interop::NodeProcess* HttpClientTest::server = nullptr;

TEST_F(HttpClientTest, ReportsStatusCodesAndBodies) {
    struct Case {
        int status;
        bool succeeded;
        const char* body;
    };
    // Only the 2xx answers count as success: 302 fails like 404 and 500, although it carries a
    // body. The error text must be empty exactly when succeeded is true.
    const Case cases[] = {
        {200, true, "status 200"},  {201, true, "status 201"},  {204, true, ""},
        {302, false, "status 302"}, {404, false, "status 404"}, {500, false, "status 500"},
    };
    for (const Case& c : cases) {
        send(std::to_string(c.status), url("/status/" + std::to_string(c.status)));
    }
    ASSERT_TRUE(queue.runUntil([&] { return responses.size() == std::size(cases); }));
    for (const Case& c : cases) {
        const HttpResponse& response = responses[std::to_string(c.status)];
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.succeeded, c.succeeded) << c.status;
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.error.empty(), c.succeeded) << response.error;
    }
}

TEST_F(HttpClientTest, SendsMethodHeaderLinesAndBody) {
    struct Case {
        HttpMethod method;
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {HttpMethod::Get, "GET", ""},       {HttpMethod::Post, "POST", "{\"nonce\":\"123\"}"},
        {HttpMethod::Post, "POST", ""},     {HttpMethod::Put, "PUT", "put body"},
        {HttpMethod::Delete, "DELETE", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The index serves as the tag because POST occurs twice: keyed by method name, the five
        // requests would fill only four entries and the wait below would fail.
        auto request = make(std::to_string(index++), url("/echo"), c.method);
        request->headers = {"Content-Type: application/json; charset=utf-8", "X-Test: yes"};
        request->body = c.body;
        client.send(request);
    }
    ASSERT_TRUE(queue.runUntil([&] { return responses.size() == std::size(cases); }));
    index = 0;
    for (const Case& c : cases) {
        const HttpResponse& response = responses[std::to_string(index++)];
        ASSERT_TRUE(response.succeeded) << response.error;
        rapidjson::Document echo = parse(response.body);
        EXPECT_STREQ(echo["method"].GetString(), c.name);
        EXPECT_STREQ(echo["contentType"].GetString(), "application/json; charset=utf-8");
        EXPECT_STREQ(echo["custom"].GetString(), "yes");
        // libcurl can add an Expect header of its own when it sends a body; the server must see
        // none.
        EXPECT_TRUE(echo["expect"].IsNull());
        EXPECT_STREQ(echo["body"].GetString(), c.body);
    }
}

TEST_F(HttpClientTest, CarriesFiveMegabyteBodiesBothWays) {
    send("download", url("/big"));
    auto upload = make("upload", url("/echo"), HttpMethod::Post);
    upload->body.resize(5 * 1024 * 1024);
    std::uint32_t checksum = 0;
    // The checksum wraps modulo 2^32: bytes 0, 1, 2, 3 give 0, 1, 33, 1026. The cast back to
    // unsigned char matters where char is signed, since 252 would otherwise be added as -4.
    for (size_t i = 0; i < upload->body.size(); ++i) {
        upload->body[i] = static_cast<char>(i % 253);
        checksum = checksum * 31 + static_cast<unsigned char>(upload->body[i]);
    }
    client.send(upload);
    ASSERT_TRUE(queue.runUntil([&] { return responses.size() == 2; }));

    const HttpResponse& download = responses["download"];
    ASSERT_TRUE(download.succeeded) << download.error;
    ASSERT_EQ(download.body.size(), 5u * 1024 * 1024);
    // The period 251 does not divide a power-of-two block, so a lost or repeated block shows:
    // dropping 16384 bytes shifts the pattern by 69. ASSERT stops at the first wrong byte instead
    // of reporting millions.
    for (size_t i = 0; i < download.body.size(); ++i) {
        ASSERT_EQ(static_cast<unsigned char>(download.body[i]), i % 251) << "at " << i;
    }
    rapidjson::Document echo = parse(responses["upload"].body);
    EXPECT_EQ(echo["bodyLength"].GetUint(), 5u * 1024 * 1024);
    EXPECT_EQ(echo["bodyChecksum"].GetUint(), checksum);
}

TEST_F(HttpClientTest, RedirectIsNotFollowed) {
    send("redirect", url("/redirect"));
    ASSERT_TRUE(waitFor("redirect"));
    EXPECT_EQ(responses["redirect"].statusCode, 302);
    EXPECT_FALSE(responses["redirect"].succeeded);
    EXPECT_EQ(responses["redirect"].body, "moved");
}

TEST_F(HttpClientTest, FailuresWithoutAnAnswerGiveMinusOne) {
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(interop::unusedLoopbackPort()) + "/";
    // A URL that cannot be used must fail through the completion, just as a refused connection
    // does, so a caller has one place to handle both.
    const std::pair<const char*, std::string> cases[] = {
        {"refused", refused},
        {"scheme", "file:///etc/hostname"},
        {"malformed", "http://[::1"},
        {"empty", ""},
    };
    for (const auto& [tag, target] : cases) {
        send(tag, target);
    }
    // The line break inside this one entry would add a second header, X-Other, to the request; it
    // has to fail instead of being sent.
    auto injected = make("header", url("/echo"));
    injected->headers = {"X-Test: a\r\nX-Other: b"};
    client.send(injected);
    ASSERT_TRUE(queue.runUntil([&] { return responses.size() == std::size(cases) + 1; }));
    for (const auto& [tag, response] : responses) {
        EXPECT_FALSE(response.succeeded) << tag;
        EXPECT_EQ(response.statusCode, -1) << tag;
        EXPECT_FALSE(response.error.empty()) << tag;
        // The message must not repeat the local path taken from the file URL.
        EXPECT_EQ(response.error.find("/etc"), std::string::npos) << response.error;
    }
}

TEST_F(HttpClientTest, ReadTimeoutAppliesToRequestsSentAfterIt) {
    client.setReadTimeout(1);
    send("stall", url("/stall"));
    send("silent", url("/silent"));
    // A longer limit for what follows; the two above keep theirs.
    client.setReadTimeout(10);
    send("slow", url("/delay/1500"));
    ASSERT_TRUE(queue.runUntil([&] { return responses.size() == 3; }));

    // A timeout after the headers keeps what had arrived, status 200 and the body "part", so the
    // status alone does not tell success. With no answer at all the status is -1.
    EXPECT_FALSE(responses["stall"].succeeded);
    EXPECT_EQ(responses["stall"].statusCode, 200);
    EXPECT_EQ(responses["stall"].body, "part");
    EXPECT_FALSE(responses["silent"].succeeded);
    EXPECT_EQ(responses["silent"].statusCode, -1);
    EXPECT_TRUE(responses["slow"].succeeded) << responses["slow"].error;
    EXPECT_EQ(responses["slow"].body, "late");
}

TEST_F(HttpClientTest, CancelledRequestsNeverComplete) {
    // Waiting for its answer at the server: the transfer is aborted.
    auto inFlight = send("in flight", url("/delay/2000"));
    // Answered but not yet delivered: the answer waits in the queue when it is cancelled.
    auto answered = send("answered", url("/status/200"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.cancel(inFlight);
    client.cancel(answered);
    // Cancelled before the worker took it up.
    client.cancel(send("at once", url("/status/200")));

    // Waiting for this later answer keeps the queue running, so a completion that escaped its
    // cancel would land in the map.
    send("after", url("/delay/600"));
    ASSERT_TRUE(waitFor("after"));
    send("stats", url("/stats"));
    ASSERT_TRUE(waitFor("stats"));
    // count() is used because operator[] would insert the very entry it looks for. For "in flight"
    // a zero could also mean that the answer is still due; the server's aborted count below shows
    // that the transfer was really cut.
    EXPECT_EQ(responses.count("in flight"), 0u);
    EXPECT_EQ(responses.count("answered"), 0u);
    EXPECT_EQ(responses.count("at once"), 0u);
    EXPECT_EQ(parse(responses["stats"].body)["aborted"].GetInt(), 1);
}

TEST_F(HttpClientTest, DestroyedClientDeliversNothing) {
    int called = 0;
    {
        // A separate client, because the fixture's own lives until the test ends. The counter and
        // the queue outlive it, so a late completion would be counted and not write to a dead
        // variable.
        CurlHttpClient doomed(queue.poster());
        for (const char* path : {"/silent", "/status/200"}) {
            auto request = std::make_shared<HttpRequest>();
            request->url = url(path);
            request->completion = [&](HttpRequest&, HttpResponse&) {
                ++called;
            };
            doomed.send(request);
        }
        // The quick answer is posted meanwhile and waits in the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    queue.runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(called, 0);
}

} // namespace
