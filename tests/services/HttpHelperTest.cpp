/*
 * Pins down the life of a request in HttpHelper: it is sent, then answered, retried or given up,
 * and its reply goes to the callback held for its URL. Tests add requests for an owner node,
 * answer them by hand through the fake client, and move the director's clock to let the retry
 * waits pass. The nonce learned from one reply is hashed into the body of a later request. The
 * helper is a singleton, so its requests and nonce are cleared around the tests, and the owners
 * are retained because the helper is handed bare pointers.
 */
#include "services/HttpHelper.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "support/FakeHttpClient.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

#include <xxhash.h>

namespace {

using platform::HttpMethod;

class HttpHelperTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::services().http = &http;
        // Clears requests and callbacks left by earlier tests. The nonce needs its own line below,
        // since destroy leaves it alone: the refusal test calls destroy before each case and still
        // finds "n400" at the end.
        helper->destroy();
        helper->_nonceSource.clear();
        screenA = engine::Node::create();
        screenB = engine::Node::create();
        // Nothing adds these nodes to a scene, so without a retain they could be freed at the end
        // of a frame while requests still name them as owner.
        screenA->retain();
        screenB->retain();
    }
    void TearDown() override {
        // Runs while the fake client and both owners still exist, so the helper can drop what it
        // holds before they go.
        helper->destroy();
        platform::services().http = nullptr;
        screenA->release();
        screenB->release();
        ScreenTest::TearDown();
    }
    // Scenes pushed over the first one: the no-connection screens.
    std::size_t noConnectionScreens() {
        // Moves the clock on by one frame before counting, so a test that measures waits has to
        // allow for this 1/60 s. The 1 taken off is the fixture's own scene.
        director->advance(1.0 / 60);
        return director->getSceneStackSize() - 1;
    }
    // Builds the expected body on its own: the 32-bit xxHash of the source with the configured
    // seed, written as a decimal string in quotes.
    std::string nonceBody(const std::string& source) {
        return "{\"nonce\":\"" +
               std::to_string(
                   XXH32(source.data(), source.size(), platform::Settings::current().nonceSeed)) +
               "\"}";
    }

    // Longer than every retry wait.
    static constexpr double RETRY_SETTLE = 2.5;

    HttpHelper* helper = HttpHelper::getInstance();
    FakeHttpClient http;
    engine::Node* screenA = nullptr;
    engine::Node* screenB = nullptr;
};

TEST_F(HttpHelperTest, EnvelopeAndNonceChain) {
    std::vector<std::string> replies;
    auto keep = [&](const std::string& body) {
        replies.push_back(body);
    };
    helper->addRequest("http://h:3000/api/login/user/1/token/t/regid/r", HttpMethod::Post, screenA,
                       keep, false);
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->headers,
              std::vector<std::string>{"Content-Type: application/json; charset=utf-8"});
    EXPECT_EQ(http.sent[0]->body, "");
    // The string under "nonce" becomes the source for the next request that asks for one; the
    // reply itself still reaches the callback unchanged.
    http.answerLast(200, R"({"isSuccess":true,"nonce":"abc"})");
    EXPECT_EQ(replies.back(), R"({"isSuccess":true,"nonce":"abc"})");
    EXPECT_EQ(helper->_nonceSource, "abc");

    helper->addRequest("http://h:3000/api/loadMainMenuData/1", HttpMethod::Post, screenA, keep,
                       true);
    EXPECT_EQ(http.sent.back()->body, nonceBody("abc"));
    std::string withNul = "not json";
    // Appended as a single char, because a literal with the NUL inside would be cut there when
    // turned into a string, and the tail would never be sent.
    withNul += '\0';
    withNul += "tail";
    http.answerLast(200, withNul);
    EXPECT_EQ(replies.back(), "not json") << "the body up to its first NUL";
    EXPECT_EQ(helper->_nonceSource, "abc") << "a reply that is not JSON keeps the nonce";

    helper->addRequest("http://h:3000/x", HttpMethod::Post, screenA, keep, true);
    // A number is not taken as a nonce, so the source stays "abc" rather than becoming "42" or
    // empty.
    http.answerLast(200, R"({"nonce":42})");
    EXPECT_EQ(helper->_nonceSource, "abc");
}

TEST_F(HttpHelperTest, FirstNonceHashesNothing) {
    helper->addRequest(
        "http://h/x", HttpMethod::Post, nullptr, [](const std::string&) {}, true);
    EXPECT_EQ(http.sent.back()->body, nonceBody(""));
}

TEST_F(HttpHelperTest, RefusalsAreAnswersFailuresAreRetried) {
    // The one 403 that is retried: the text of the error, not the status, sets it apart from the
    // 403 for a player who has not logged in.
    const std::string nonceRefusal = R"({"error":"nonce is missing or stale"})";
    struct Case {
        long status;
        std::string body;
        bool answered;
    };
    const Case cases[] = {
        {200, R"({"gameId":"1001","nonce":"n200"})", true},
        {404, R"({"error":"unknown subtopic","nonce":"n404"})", true},
        {400, R"({"error":"you cannot challenge yourself","nonce":"n400"})", true},
        {403, R"({"error":"player has not logged in"})", true},
        {409, "not json", true},
        {403, nonceRefusal, false},
        {500, R"({"error":"boom"})", false},
        {503, "", false},
        {-1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // Forgets the previous case's waiting retry and callback, so the counts below belong to
        // this case alone.
        helper->destroy();
        http.sent.clear();
        std::vector<std::string> replies;
        helper->addRequest(
            "http://h/api/x", HttpMethod::Post, screenA,
            [&](const std::string& body) { replies.push_back(body); }, false);
        http.answerLast(c.status, c.body);
        director->advance(RETRY_SETTLE);
        EXPECT_EQ(replies,
                  c.answered ? std::vector<std::string>{c.body} : std::vector<std::string>{});
        // One send means the reply was final. Two means the failure was retried once: the retry is
        // in flight and unanswered, so no further one is due.
        EXPECT_EQ(http.sent.size(), c.answered ? 1u : 2u) << "an answer is never retried";
        EXPECT_EQ(noConnectionScreens(), 0u);
    }
    // Three replies carry a nonce, in the order n200, n404, n400, and the later cases have none,
    // so the last refusal's value remains.
    EXPECT_EQ(helper->_nonceSource, "n400") << "a refusal's nonce is learned";
}

TEST_F(HttpHelperTest, RetriesWaitThenShowOneNoConnectionScreen) {
    int calls = 0;
    helper->addRequest(
        "http://h/api/rank/player/1/Sejarah", HttpMethod::Post, screenA,
        [&](const std::string&) { ++calls; }, false);
    const long failures[] = {500, -1, 403};
    const double waits[] = {0.5, 1.0, 2.0};
    for (int attempt = 0; attempt < 3; ++attempt) {
        http.answerLast(failures[attempt],
                        failures[attempt] == 403 ? R"({"error":"nonce is missing or stale"})" : "");
        // Brackets the wait from both sides. For 0.5 s the clock stops about 0.033 s short, where
        // nothing may have been sent, then moves 0.05 s to about 0.517 s, where the retry must be
        // out.
        director->advance(waits[attempt] - 2.0 / 60);
        ASSERT_EQ(http.sent.size(), static_cast<std::size_t>(attempt + 1))
            << "attempt " << attempt + 2 << " waits " << waits[attempt] << " s";
        director->advance(3.0 / 60);
        ASSERT_EQ(http.sent.size(), static_cast<std::size_t>(attempt + 2));
        EXPECT_EQ(http.sent.back()->tag, "tag");
        // The first send asked for no nonce, yet its retries carry one. Nothing has been learned
        // so far, so it is the hash of an empty source.
        EXPECT_EQ(http.sent.back()->body, nonceBody("")) << "retries always carry a nonce";
        EXPECT_EQ(noConnectionScreens(), 0u);
    }
    EXPECT_TRUE(helper->isOwnerHasRequest(
        std::static_pointer_cast<HttpHelper::Request>(http.sent.back()), screenA))
        << "a retry keeps its owner";
    // The fourth failure uses up the three retries: the count stays at 4 and the screen appears
    // instead.
    http.answerLast(503);
    director->advance(RETRY_SETTLE);
    EXPECT_EQ(http.sent.size(), 4u);
    EXPECT_EQ(noConnectionScreens(), 1u);
    EXPECT_EQ(calls, 0) << "a failed request never reaches its callback";
}

TEST_F(HttpHelperTest, GivenUpRequestsAreSentAgainOnAskingAndReachTheirOwnersThen) {
    std::vector<std::string> replies;
    helper->addRequest(
        "http://h/api/rank/player/1/Sejarah", HttpMethod::Post, screenA,
        [&](const std::string& body) { replies.push_back("A " + body); }, true);
    helper->addRequest(
        "http://h/api/loadMainMenuData/1", HttpMethod::Post, screenB,
        [&](const std::string& body) { replies.push_back("B " + body); }, true);
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Works on a copy of the last two entries, since iterators into the sent list would become
        // invalid if it grew while the requests are being answered.
        for (const auto& request : std::vector(http.sent.end() - 2, http.sent.end())) {
            http.answer(request, -1, "");
        }
        director->advance(RETRY_SETTLE);
    }
    EXPECT_EQ(http.sent.size(), 8u);
    EXPECT_EQ(noConnectionScreens(), 1u) << "one screen for both";
    // Drops the second request after it was given up, so asking again must resend one request, not
    // two.
    helper->deleteAllRequestsForObject(screenB);

    EXPECT_TRUE(helper->retryGivenUp());
    ASSERT_EQ(http.sent.size(), 9u) << "only the request whose owner still waits";
    EXPECT_EQ(http.sent.back()->url, "http://h/api/rank/player/1/Sejarah");
    // Its retries start afresh.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Sends 10, 11 and 12 follow these failures. Had the old count been kept, the first
        // failure here would have given the request up at once.
        http.answerLast(-1);
        director->advance(RETRY_SETTLE);
    }
    ASSERT_EQ(http.sent.size(), 12u);
    http.answerLast(200, R"({"size":0})");
    EXPECT_EQ(replies, std::vector<std::string>{R"(A {"size":0})"});
    EXPECT_FALSE(helper->retryGivenUp()) << "nothing left";
}

TEST_F(HttpHelperTest, ANewOwnerOfAURLKeepsItsCallbackWhenTheOldOneGoes) {
    std::vector<std::string> replies;
    helper->addRequest(
        "http://h/api/loadMainMenuData/1", HttpMethod::Post, screenA,
        [&](const std::string& body) { replies.push_back("old " + body); }, false);
    http.answerLast(403, R"({"error":"refused"})");
    helper->addRequest(
        "http://h/api/loadMainMenuData/1", HttpMethod::Post, screenB,
        [&](const std::string& body) { replies.push_back("new " + body); }, false);
    // The callback map is keyed by URL and now holds the second screen's entry, so clearing up
    // after the first screen must not erase it.
    helper->deleteAllRequestsForObject(screenA);
    http.answerLast(200, "{}");
    EXPECT_EQ(replies, (std::vector<std::string>{R"(old {"error":"refused"})", "new {}"}));
}

TEST_F(HttpHelperTest, AWaitingRetryGoesWithItsOwner) {
    helper->addRequest(
        "http://h/api/y", HttpMethod::Post, screenA, [](const std::string&) {}, false);
    http.answerLast(500);
    // The request is between two sends here: the failed one is over and the retry is only
    // scheduled, so the schedule itself has to be cancelled.
    helper->deleteAllRequestsForObject(screenA);
    director->advance(RETRY_SETTLE);
    EXPECT_EQ(http.sent.size(), 1u) << "no retry for a screen that has gone";
    EXPECT_EQ(noConnectionScreens(), 0u);
}

TEST_F(HttpHelperTest, ReadAnswerTellsRefusals) {
    // With these member names, a usable answer is an object that has both and no "error". A null
    // gameId still counts as present, and an error refuses the answer even when both members are
    // there.
    const std::pair<const char*, bool> cases[] = {
        {R"({"gameId":"1001","side":"a"})", true},
        {R"({"gameId":null,"side":"a"})", true},
        {R"({"side":"a"})", false},
        {R"({"gameId":"1001","side":"a","error":"x"})", false},
        {R"({"error":{"message":"x"}})", false},
        {"[1,2]", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& [body, usable] : cases) {
        rapidjson::Document doc;
        EXPECT_EQ(HttpHelper::readAnswer(body, doc, {"gameId", "side"}), usable) << body;
        EXPECT_EQ(HttpHelper::isRefusal(body, {"gameId", "side"}), !usable) << body;
        if (usable) {
            EXPECT_TRUE(doc.IsObject());
        }
    }
    // Without a list of names only the general test is left, so an object with no error passes.
    EXPECT_FALSE(HttpHelper::isRefusal(R"({"success":true})"));
}

TEST_F(HttpHelperTest, TwoScreensOnOneUrlShareTheLaterCallback) {
    std::string got;
    helper->addRequest(
        "http://h/same", HttpMethod::Post, screenA, [&](const std::string&) { got = "first"; },
        false);
    const auto first = http.sent.back();
    helper->addRequest(
        "http://h/same", HttpMethod::Post, screenB, [&](const std::string&) { got = "second"; },
        false);
    // Answers the older request, yet the later callback runs: the lookup goes by URL, and the
    // second add replaced the entry.
    http.answer(first, 200, "{}");
    EXPECT_EQ(got, "second");
}

TEST_F(HttpHelperTest, DestroyedOwnerCancelsItsRequests) {
    int calls = 0;
    helper->addRequest(
        "http://h/a", HttpMethod::Post, screenA, [&](const std::string&) { ++calls; }, false);
    const auto inFlight = http.sent.back();
    http.answer(inFlight, 500); // retried under the same owner
    director->advance(RETRY_SETTLE);
    // A retry is a new entry in the sent list, so the cancel has to reach this one and not just
    // the request first added.
    const auto retry = http.sent.back();
    helper->deleteAllRequestsForObject(screenA);
    EXPECT_TRUE(http.wasCancelled(retry));
    http.answer(retry, 200, "{}");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(helper->_requestsByOwner.count(screenA), 0u);
    EXPECT_EQ(helper->_callbackByUrl.count("http://h/a"), 0u);
    // Neither null nor an owner with nothing pending has requests to delete; both calls just have
    // to return.
    helper->deleteAllRequestsForObject(nullptr);
    helper->deleteAllRequestsForObject(screenB);
}

TEST_F(HttpHelperTest, DeleteOneRequest) {
    int calls = 0;
    auto request = helper->addRequest(
        "http://h/one", HttpMethod::Post, screenA, [&](const std::string&) { ++calls; }, false);
    helper->addRequest(
        "http://h/two", HttpMethod::Post, screenA, [&](const std::string&) { ++calls; }, false);
    // The owner must match: with null the request stays, and only the call with its real owner
    // removes it.
    helper->deleteRequest(request, nullptr);
    EXPECT_TRUE(helper->isOwnerHasRequest(request, screenA));
    helper->deleteRequest(request, screenA);
    EXPECT_FALSE(helper->isOwnerHasRequest(request, screenA));
    // Both are answered, but the deleted one no longer has a callback, so the total is 1 instead
    // of 2.
    http.answer(http.sent[0], 200, "{}");
    http.answer(http.sent[1], 200, "{}");
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpHelperTest, TimeoutsAndConnectionCheck) {
    helper->setDefaultTimeout();
    EXPECT_EQ(http.readTimeout, 30);
    EXPECT_EQ(http.connectTimeout, 15);

    std::vector<std::string> results;
    auto keep = [&](const std::string& r) {
        results.push_back(r);
    };
    helper->checkConnection(keep);
    EXPECT_EQ(http.sent.back()->url, platform::Settings::current().connectionCheckUrl);
    EXPECT_TRUE(http.sent.back()->headers.empty());
    http.answerLast(200);
    helper->checkConnection(keep);
    http.answerLast(500);
    // The 500 gives "failed" to the callback but no screen; only the -1 below, where no HTTP
    // status came back, raises one.
    EXPECT_EQ(noConnectionScreens(), 0u) << "an HTTP error status is not a lost connection";
    helper->checkConnection(keep);
    http.answerLast(-1);
    EXPECT_EQ(noConnectionScreens(), 1u);
    EXPECT_EQ(results, (std::vector<std::string>{"success", "failed", "failed"}));
    EXPECT_TRUE(helper->_requestByUrl.empty()) << "the check is not tracked";
}

TEST_F(HttpHelperTest, PathValuesStayOneSegment) {
    // An unescaped slash would add a segment, a question mark would start the query and a hash
    // would cut the rest off, so they are percent-encoded; the dot may stay.
    EXPECT_EQ(HttpHelper::pathValue("Sejarah Indonesia"), "Sejarah%20Indonesia");
    EXPECT_EQ(HttpHelper::pathValue("a/b?c#d"), "a%2Fb%3Fc%23d");
    EXPECT_EQ(HttpHelper::pathValue("Budi S."), "Budi%20S.");
}

} // namespace
