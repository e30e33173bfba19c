/*
 * Checks how the request helper treats answers that refuse a request, against the development
 * server. A counting client sits between the helper and the real client, so the test can tell a
 * single send from a retry. One helper sends a refused login, an accepted login, a refused
 * challenge and a menu load. The order matters, because the later requests carry a nonce that
 * depends on the answers before them.
 */
#include "DevServerFixture.h"
#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "platform/Services.h"
#include "services/HttpHelper.h"

#include <chrono>
#include <optional>

namespace {

// The real client, counting what is sent through it.
class CountingClient : public platform::HttpClient {
public:
    explicit CountingClient(platform::HttpClient& inner) : _inner(inner) {}
    void send(std::shared_ptr<platform::HttpRequest> request) override {
        // Counted before it is passed on, so a retry of the same request shows up as one more.
        ++sent;
        _inner.send(std::move(request));
    }
    void cancel(const std::shared_ptr<platform::HttpRequest>& request) override {
        _inner.cancel(request);
    }
    void setConnectTimeout(int seconds) override { _inner.setConnectTimeout(seconds); }
    void setReadTimeout(int seconds) override { _inner.setReadTimeout(seconds); }

    int sent = 0;

private:
    // Not owned: the wrapped client must outlive this one.
    platform::HttpClient& _inner;
};

class HttpHelperInteropTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        useGameClients("100004");
        // The wrapper needs the client that useGameClients sets up, so it is made after that call
        // and then takes its place in the services.
        counting = std::make_unique<CountingClient>(*http);
        platform::services().http = counting.get();
        // The helper is a singleton, so what an earlier test left in it is dropped, and the empty
        // nonce source lets the login begin a new chain.
        helper->destroy();
        helper->_nonceSource.clear();
        owner = engine::Node::create();
        owner->retain();
    }
    void TearDown() override {
        // The helper is stopped while its client and the owner node still exist. The service
        // pointer is cleared before the counting client is freed, so it does not point at a dead
        // object.
        helper->destroy();
        platform::services().http = nullptr;
        owner->release();
        counting.reset();
        DevServerFixture::TearDown();
    }
    // The reply text of one request through the helper.
    std::optional<std::string> post(const std::string& path, bool nonce) {
        // Stays empty if no callback comes before the pump gives up; an empty body still counts as
        // a reply.
        std::optional<std::string> reply;
        helper->addRequest(
            mainBase() + path, platform::HttpMethod::Post, owner,
            [&reply](const std::string& body) { reply = body; }, nonce);
        pumpUntil([&] { return reply.has_value(); });
        return reply;
    }
    std::size_t scenes() const { return engine::Director::getInstance()->getSceneStackSize(); }

    HttpHelper* helper = HttpHelper::getInstance();
    std::unique_ptr<CountingClient> counting;
    engine::Node* owner = nullptr;
};

TEST_F(HttpHelperInteropTest, RefusalsReachTheCallbackAndAreNotRetried) {
    const std::string token = devLogin("100004", "user_friends");
    const auto refusedLogin = post("/api/login/user/100004/token/not-the-token/regid/null", false);
    ASSERT_TRUE(refusedLogin.has_value());
    rapidjson::Document doc;
    EXPECT_FALSE(HttpHelper::readAnswer(*refusedLogin, doc, {"isSuccess"})) << *refusedLogin;

    const auto login = post("/api/login/user/100004/token/" + token + "/regid/null", false);
    ASSERT_TRUE(login.has_value());
    ASSERT_TRUE(HttpHelper::readAnswer(*login, doc, {"isSuccess"})) << *login;

    // Only the difference from here on is checked, so the two logins do not count.
    const int before = counting->sent;
    const auto self = post("/api/game/topic/Tata%20Surya/player/100004/name/Rina/opponent/"
                           "100004/challenge",
                           true);
    ASSERT_TRUE(self.has_value()) << "a self-challenge is answered";
    EXPECT_TRUE(HttpHelper::isRefusal(*self, {"gameId"})) << *self;
    EXPECT_NE(self->find("\"error\""), std::string::npos) << *self;
    // Longer than the first retry wait: nothing more goes out, no screen is pushed.
    pumpUntil([] { return false; }, 0.8);
    EXPECT_EQ(counting->sent - before, 1);
    EXPECT_EQ(scenes(), 1u);

    const auto menu = post("/api/loadMainMenuData/100004", true);
    ASSERT_TRUE(menu.has_value());
    EXPECT_FALSE(HttpHelper::isRefusal(*menu, {"all_topics"}))
        << "the refusal's nonce keeps the chain going: " << *menu;
}

} // namespace
