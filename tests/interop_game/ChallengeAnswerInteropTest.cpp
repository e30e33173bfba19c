/*
 * Plays the host's and the friend's side of a live challenge against a running development server
 * and checks what the match set-up screen shows. One side is the game itself, driven through its
 * routes, widgets and World; the other is bare REST calls. Such a call needs the nonce from the
 * reply before it, so the calls of one client must run one after another. A test makes the friend
 * reachable first, then signs the game in, fills World and opens the Matchup route. Everything
 * asynchronous arrives while pumpUntil runs frames.
 */
#include "DevServerFixture.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/ui/TextBMFont.h"
#include "flow/Navigation.h"
#include "match/ConnectionTimeoutScene.h"
#include "match/MatchupState.h"
#include "match/PlayState.h"
#include "platform/Settings.h"
#include "platform/push/DesktopPushPlugin.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "support/RouteProbe.h"
#include "support/ScreenDriver.h"

#include <rapidjson/document.h>
#include <xxhash.h>

#include <chrono>
#include <memory>

namespace {

using navigation::Route;
using Clock = std::chrono::steady_clock;

// Unparsable text, a missing key and a value that is not a string all give "", so a bad reply
// shows up as an empty nonce or id in the next request.
std::string member(const std::string& json, const char* key) {
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    return doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "";
}

// The server's nonce is not sent back as it is: the body carries its XXH32 hash, seeded from the
// settings and written as a decimal number inside a JSON string.
std::string nonceBody(const std::string& nonce) {
    const auto hash = XXH32(nonce.data(), nonce.size(), platform::Settings::current().nonceSeed);
    return "{\"nonce\":\"" + std::to_string(hash) + "\"}";
}

// The match set-up of the game's own client against the development server, when the friend
// does not come: the friend is another client that holds a push stream (so the challenge is
// live) and answers through the REST routes.
class ChallengeAnswerInteropTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        // The offer is timed below against the steady clock, so the game's timers must run at wall
        // speed; with the fixed 1/60 s step they would run ahead of it.
        wallClock = true;
    }
    void TearDown() override {
        // Socket, request helper and push stream are ended while the HTTP client and the server
        // still exist; the base TearDown takes both away.
        SocketIOHelper::getInstance()->disconnect();
        engine::Director::getInstance()->advance(1.0 / 60);
        HttpHelper::getInstance()->destroy();
        friendPush.reset();
        DevServerFixture::TearDown();
    }

    // The friend's push stream, bound by a login; the friend's nonce is kept.
    void friendReachable(const std::string& user) {
        // What the stream delivers is posted to the director's queue, so it is handled on the main
        // thread.
        friendPush =
            std::make_unique<platform::DesktopPushPlugin>(pushBase(), [](std::function<void()> f) {
                engine::Director::getInstance()->performInMainThread(std::move(f));
            });
        // The registration id is fetched before the login because the login path carries it; that
        // is how the server ties this stream to the user.
        const std::string regid = friendPush->callStringFuncWithParam("getRegId", {});
        const std::string token = devLogin(user, "user_friends");
        const auto login = request(
            mainBase() + "/api/login/user/" + user + "/token/" + token + "/regid/" + regid, "POST");
        ASSERT_EQ(login.statusCode, 200) << login.body;
        friendNonce = member(login.body, "nonce");
        friendPush->setAccessToken(token);
        friendPush->start();
        // The stream opens before any challenge is sent.
        pumpUntil([] { return false; }, 1.0);
    }
    // Sends one request for the friend with the kept nonce and replaces it by the one in the
    // reply, so the next call can follow. A reply without a nonce leaves "".
    platform::HttpResponse asFriend(const std::string& path) {
        auto response = request(mainBase() + path, "POST", nonceBody(friendNonce));
        friendNonce = member(response.body, "nonce");
        return response;
    }
    // The order matters: useGameClients clears and registers the routes and initialises World, so
    // the main-menu probe and the World fields can only be set after it.
    void signIn(const std::string& user) {
        useGameClients(user);
        support::probeRoute(Route::MainMenu);
        ASSERT_TRUE(loginGamePlayer(user));
        World* w = World::getInstance();
        w->_userNameShort = "Budi S.";
        w->_topicName = "Tata Surya";
        w->_userPhotoUrl.clear();
        w->_userCoverUrl.clear();
    }
    // Gives "" while the widget is absent or is no bitmap-font text, so it can be polled before
    // the screen has been built.
    std::string shown(const std::string& path) {
        auto* text = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(path));
        return text ? text->getString() : "";
    }
    // A panel that is in place but still fully transparent counts as not shown.
    bool panelShown(const char* name) {
        engine::Node* panel = support::findWidget(name);
        return panel && support::isShown(panel) && panel->getDisplayedOpacity() > 0;
    }

    std::unique_ptr<platform::DesktopPushPlugin> friendPush;
    std::string friendNonce;
};

// The server's own replies: the questions come at once, the start never. The offer comes at its
// time all the same, the decline is told on it, and play-now turns the game asynchronous.
TEST_F(ChallengeAnswerInteropTest, TheWaitingHostIsOfferedPlayNowAndToldOfTheDecline) {
    friendReachable("100003");
    signIn("100001");
    World* w = World::getInstance();
    // The opponent and the mode reach the match set-up through World, so they are set before the
    // route is replaced.
    w->_opponentId = "100003";
    w->_gameMode = 3;
    navigation::replace(Route::Matchup);
    MatchupState* screen = nullptr;
    // The search for the screen is repeated in every pass, since it is found only once the new
    // scene is in place.
    ASSERT_TRUE(pumpUntil(
        [&] {
            screen = support::findNode<MatchupState>();
            return screen && screen->isWaitingForFriend() && !w->_questions.empty();
        },
        20.0))
        << "no live challenge with its questions: game " << w->_gameId << ", live "
        << w->_isRealtime << ", " << w->_questions.size() << " questions, "
        << support::runningProbe();
    const auto opened = Clock::now();
    // The pictures load, then the wait shows its seconds.
    EXPECT_TRUE(pumpUntil([&] {
        // rfind with position 0 tests for a prefix: the label starts with the waiting text and the
        // seconds may follow it.
        return panelShown("panel_phone_loading") &&
               shown("panel_phone_loading/pesan").rfind(MatchupState::WAITING_TEXT, 0) == 0;
    }));
    ASSERT_TRUE(pumpUntil([&] { return panelShown("panel_langsung_main"); }, 12.0));
    const double offeredAfter = std::chrono::duration<double>(Clock::now() - opened).count();
    // The clock started when the test first saw the wait, which may be later than the screen's own
    // start, so the offer may seem up to 2 s early.
    EXPECT_GT(offeredAfter, MatchupState::PLAY_NOW_DELAY - 2.0) << "the offer came too early";
    EXPECT_EQ(shown("panel_langsung_main/judul_main").rfind(MatchupState::WAITING_TEXT, 0), 0u)
        << shown("panel_langsung_main/judul_main");

    // The game id was put into World by the game's own challenge; the friend answers with its own
    // nonce.
    const auto declined = asFriend("/api/game/decline/" + w->_gameId + "/player/100003");
    ASSERT_EQ(declined.statusCode, 200) << declined.body;
    ASSERT_TRUE(pumpUntil(
        [&] { return shown("panel_langsung_main/judul_main") == MatchupState::DECLINED_TEXT; },
        5.0));
    // A decline before the match must not be taken for an opponent who left it.
    EXPECT_EQ(support::findNode<ConnectionTimeoutScene>(), nullptr);

    ASSERT_TRUE(support::tap("panel_langsung_main/tantang_button"));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<PlayState>() != nullptr; }, 15.0));
    EXPECT_FALSE(w->_isRealtime);
    EXPECT_TRUE(w->_isSideA);
}

// Accepting a challenge its host has withdrawn: the server refuses the channel, the set-up says
// so and the menu follows.
TEST_F(ChallengeAnswerInteropTest, AcceptingAWithdrawnChallengeIsToldAndLeadsBackToTheMenu) {
    friendReachable("100003");
    // The host is played by REST calls alone here and logs in with "null" for its registration id,
    // as it needs no push stream.
    const auto hostLogin = request(mainBase() + "/api/login/user/100001/token/" +
                                       devLogin("100001", "user_friends") + "/regid/null",
                                   "POST");
    ASSERT_EQ(hostLogin.statusCode, 200) << hostLogin.body;
    const auto challenge = request(
        mainBase() + "/api/game/topic/Tata_Surya/player/100001/name/Budi_S./opponent/100003/"
                     "challenge",
        "POST", nonceBody(member(hostLogin.body, "nonce")));
    ASSERT_EQ(challenge.statusCode, 200) << challenge.body;
    const std::string gameId = member(challenge.body, "gameId");
    // The nonces form a chain: the login's serves the challenge, the challenge's serves the
    // cancel. The challenge is thus withdrawn before the game tries to accept it.
    const auto cancel =
        request(mainBase() + "/api/game/cancel/topic/Tata_Surya/game/" + gameId + "/player/100001",
                "POST", nonceBody(member(challenge.body, "nonce")));
    ASSERT_EQ(cancel.statusCode, 200) << cancel.body;

    signIn("100003");
    World* w = World::getInstance();
    // The game now takes the friend's side and is handed the id of the withdrawn game.
    w->_gameId = gameId;
    w->_opponentId = "100001";
    w->_gameMode = 2;
    navigation::replace(Route::Matchup);
    const auto accepted = Clock::now();
    ASSERT_TRUE(pumpUntil(
        [&] { return shown("panel_phone_loading/pesan") == MatchupState::CANCELLED_TEXT; }, 5.0));
    EXPECT_TRUE(panelShown("panel_phone_loading"));
    ASSERT_TRUE(pumpUntil([] { return support::runningProbe() == "MainMenu"; }, 5.0));
    // The time runs from the opening of the route, so the 2 s on top of the message's stay must
    // cover the server's refusal as well.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - accepted).count(),
              MatchupState::CANCELLED_STAY + 2.0);
}

} // namespace
