/*
 * Starts a development server for each test and gives the tests blocking calls over asynchronous
 * clients. The HTTP, Facebook and socket clients post their callbacks to the director's
 * main-thread queue, so a callback runs only while frames are advanced, which is the work of
 * pumpUntil. SetUp must come first, then useGameClients for tests with screens, then
 * loginGamePlayer. The fixture owns the clients and platform::services() holds plain pointers to
 * them, which TearDown clears before the clients go.
 */
#include "DevServerFixture.h"

#include "app/ScreenRoutes.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/RefPtr.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "flow/Navigation.h"
#include "interop/support/DevPasswords.h"
#include "platform/Services.h"
#include "platform/net/http/HttpRequest.h"
#include "platform/net/socketio/BeastSocketIOClient.h"
#include "services/FacebookHelper.h"
#include "services/HttpHelper.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

void DevServerFixture::SetUp() {
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->runWithScene(engine::Scene::create());
    director->advance(1.0 / 60);
    // The ports are picked once for each test and kept, so a restarted server is found at the same
    // addresses.
    mainPort = interop::unusedLoopbackPort();
    pushPort = interop::unusedLoopbackPort();
    interop::devPasswordsFile();
    // When the server does not start, SetUp ends here with no HTTP client; GoogleTest then skips
    // the test body but still runs TearDown.
    ASSERT_TRUE(startServer()) << server.error();
    http = std::make_unique<platform::CurlHttpClient>([](std::function<void()> f) {
        engine::Director::getInstance()->performInMainThread(std::move(f));
    });
}

// The two ports go first by position, then the options. An option whose hook returns "" is left
// out, so that the server's own default holds.
bool DevServerFixture::startServer() {
    std::vector<std::string> args = {std::to_string(mainPort), std::to_string(pushPort),
                                     "--message-format", messageFormat()};
    if (!contentDir().empty()) {
        args.insert(args.end(), {"--content-dir", contentDir()});
    }
    if (!botDelayScale().empty()) {
        args.insert(args.end(), {"--bot-delay-scale", botDelayScale()});
    }
    if (!stateFile().empty()) {
        args.insert(args.end(), {"--state", stateFile()});
    }
    if (!matchBotAfter().empty()) {
        args.insert(args.end(), {"--match-bot-after", matchBotAfter()});
    }
    return server.start("devserver_launcher.js", args);
}

// What the server had stored outlives this only when stateFile() names a file.
bool DevServerFixture::killAndRestartServer() {
    server.stop();
    return startServer();
}

// The director is reset first, while the clients its scenes may use still exist. Then the service
// pointers are cleared, and only after that are the objects behind them destroyed.
void DevServerFixture::TearDown() {
    engine::Director::getInstance()->reset();
    navigation::clearRoutes();
    platform::services().http = nullptr;
    platform::services().facebook = nullptr;
    platform::services().connectSocket = nullptr;
    // The copy was taken when the fixture was constructed, before SetUp or a test could change a
    // setting.
    platform::Settings::current() = _savedSettings;
    // The bridge was built on a reference to the HTTP client, so it has to go before it.
    facebook.reset();
    http.reset();
    server.stop();
    engine::Director::getInstance()->reset();
}

// Needs a started server and the HTTP client, so it can be called only after SetUp. Tests that
// replace a screen by a probe must do so after this call, because it clears the routes and
// registers the real screens.
void DevServerFixture::useGameClients(const std::string& user) {
    platform::Settings& settings = platform::Settings::current();
    const std::string port = std::to_string(server.port());
    settings.gameServerHost = "127.0.0.1";
    settings.gameServerPort = port;
    // Unlike the game server, whose host and port are separate settings, the content server takes
    // both in one string.
    settings.contentServerHost = "127.0.0.1:" + port;
    settings.localServerAddress = "127.0.0.1";
    settings.graphBase = mainBase() + "/graph";
    settings.pushPort = std::to_string(pushPort);
    settings.connectionCheckUrl = mainBase() + "/health";
    settings.localUser = user;

    platform::services().http = http.get();
    facebook = std::make_unique<platform::DesktopFacebookBridge>(
        *http,
        [](std::function<void()> f) {
            engine::Director::getInstance()->performInMainThread(std::move(f));
        },
        settings.graphBase, user);
    facebook->setPassword(interop::devPassword(user));
    platform::services().facebook = facebook.get();
    platform::services().connectSocket = realSocketConnector();

    engine::Director* director = engine::Director::getInstance();
    engine::View* view = engine::View::create("interop", {600.0f, 854.0f});
    // View and design resolution are both 600 x 854, so the scale is 1 and design coordinates
    // equal view coordinates.
    view->setDesignResolutionSize(600.0f, 854.0f, engine::ResolutionPolicy::NoBorder);
    director->setView(view);
    engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                      "/resources");
    World::getInstance()->init();
    navigation::clearRoutes();
    registerScreenRoutes();
}

platform::Services::SocketConnector DevServerFixture::realSocketConnector() {
    // The connector captures nothing, so it does not depend on the fixture that installed it. The
    // caller owns the client it returns.
    return [](const std::string& url, platform::SocketIODelegate* delegate,
              const std::map<std::string, std::string>& auth) {
        platform::SocketIOOptions options;
        options.auth = auth;
        // Quick reconnections: a restarted server is found again at once.
        options.reconnectDelayMin = std::chrono::milliseconds(200);
        options.reconnectDelayMax = std::chrono::milliseconds(1000);
        return std::unique_ptr<platform::SocketIOClient>(platform::BeastSocketIOClient::connect(
            url, delegate,
            [](std::function<void()> f) {
                engine::Director::getInstance()->performInMainThread(std::move(f));
            },
            options));
    };
}

// Signs in to Facebook first because the game login needs that access token in its path. Refusals
// are recorded with ADD_FAILURE, as the ASSERT macros cannot be used in a function that returns a
// value.
bool DevServerFixture::loginGamePlayer(const std::string& user, std::string* replyOut) {
    std::optional<int> code;
    FacebookHelper::getInstance()->login("user_friends,user_location",
                                         [&](int c, const std::string&) { code = c; });
    // The code stays empty until the callback has run, so no answer and a code other than 0 are
    // both failures.
    if (!pumpUntil([&] { return code.has_value(); }) || *code != 0) {
        ADD_FAILURE() << "Facebook login of " << user << " failed";
        return false;
    }
    const std::string path =
        "/api/login/user/" + HttpHelper::pathValue(user) + "/token/" +
        HttpHelper::pathValue(FacebookHelper::getInstance()->getAccessToken()) + "/regid/null";
    std::optional<std::string> reply;
    // An owner of its own, so the callback on this stack is dropped before it goes.
    engine::RefPtr<engine::Node> owner(engine::Node::create());
    HttpHelper::getInstance()->addRequest(
        World::getInstance()->getServerAddress(path), platform::HttpMethod::Post, owner.get(),
        [&](const std::string& body) { reply = body; }, false);
    const bool answered = pumpUntil([&] { return reply.has_value(); });
    // Done whatever the outcome, before the reply is judged.
    HttpHelper::getInstance()->deleteAllRequestsForObject(owner.get());
    // Success is looked for as literal text, so the server must write this pair without a space.
    if (!answered || reply->find("\"isSuccess\":true") == std::string::npos) {
        ADD_FAILURE() << "game login of " << user << " failed: " << reply.value_or("no reply");
        return false;
    }
    // Set only after both logins; a refused one leaves World's user id as it was.
    World::getInstance()->_userId = user;
    if (replyOut) {
        *replyOut = *reply;
    }
    return true;
}

std::string DevServerFixture::mainBase() const {
    return "http://127.0.0.1:" + std::to_string(server.port());
}

std::string DevServerFixture::pushBase() const {
    return "http://127.0.0.1:" + std::to_string(pushPort);
}

// The condition is tested before the first frame and before the deadline, so one that already
// holds costs no frame, and one met by the last frame still counts. A condition that is never true
// makes this a plain wait of guardSeconds.
bool DevServerFixture::pumpUntil(const std::function<bool()>& done, double guardSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(guardSeconds);
    auto last = std::chrono::steady_clock::now();
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline) {
            return false;
        }
        const double elapsed = std::chrono::duration<double>(now - last).count();
        last = now;
        // On the wall clock a step is capped at 0.1 s: after a stall of 0.35 s the game moves on
        // by 0.1 s and falls 0.25 s behind instead of jumping. With the fixed step, about 16.7 ms
        // of game time pass for a sleep of 2 ms, so game timers run several times faster than real
        // time.
        engine::Director::getInstance()->advance(wallClock ? std::min(elapsed, 0.1) : 1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waiting runs director frames, so the game's screens and timers go on during the request. Any
// method but "POST" is sent as a GET. Without an answer in time the test is marked failed and a
// default response is returned.
platform::HttpResponse DevServerFixture::request(const std::string& url, const std::string& method,
                                                 const std::string& body) {
    auto req = std::make_shared<platform::HttpRequest>();
    req->url = url;
    req->method = method == "POST" ? platform::HttpMethod::Post : platform::HttpMethod::Get;
    req->headers = {"Content-Type: application/json; charset=utf-8"};
    req->body = body;
    std::optional<platform::HttpResponse> result;
    req->completion = [&](platform::HttpRequest&, platform::HttpResponse& response) {
        result = response;
    };
    http->send(req);
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); })) << "no answer";
    return result.value_or(platform::HttpResponse{});
}

// A refusal is recorded as a failure and gives "", so the caller goes on with an empty token.
std::string DevServerFixture::devLogin(const std::string& userId, const std::string& permissions) {
    const auto response =
        request(mainBase() + "/graph/dev/login", "POST",
                R"({"user_id":")" + userId + R"(","password":")" + interop::devPassword(userId) +
                    R"(","permissions":")" + permissions + R"("})");
    rapidjson::Document doc;
    doc.Parse(response.body.c_str());
    if (!doc.IsObject() || !doc.HasMember("access_token") || !doc["access_token"].IsString()) {
        ADD_FAILURE() << "dev login failed: " << response.statusCode;
        return "";
    }
    return doc["access_token"].GetString();
}
