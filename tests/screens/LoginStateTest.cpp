/*
 * Drives the login screen with fake HTTP, Facebook and push services and checks which screen
 * follows and what is stored. A test opens the screen with start(), advances the clock past a poll
 * and then answers the waiting requests by hand, so it chooses the order and content of the
 * replies. The profile read comes first, since its id goes into the login address; with photos on,
 * the picture read and the login request then wait side by side, and the screen leaves when both
 * have been answered. Route probes take the place of the following screens, and results are read
 * back from World and AdHelper.
 */
#include "screens/LoginState.h"

#include "platform/Services.h"
#include "platform/plugin/PluginManager.h"
#include "services/AdHelper.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RecordingPlugin.h"
#include "support/RouteProbe.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

namespace {

using navigation::Route;

// The first test expects the https cover address to be stored as http and the location to be cut
// at its comma, leaving Bandung.
const char* kProfile = R"({"id":"1001","first_name":"Budi","last_name":"Santoso",
    "location":{"id":"7","name":"Bandung, Indonesia"},
    "cover":{"source":"https://graph.test/cover_1001.jpg"}})";
const char* kPicture = R"({"data":{"url":"https://graph.test/fb/1001.png"}})";
// The ad's url holds two addresses joined by @, and the first test counts them as one ad.
const char* kLoginOk = R"({"isSuccess":true,"admobEnabled":true,"pangkat":"Cendekia",
    "internalAds":[{"index":"0","url":"http://c/iklan.png@http://c/promo/1"}],"nonce":"ab"})";

// The members are public because the lambdas of the failure table reach them through a
// LoginStateTest reference, which protected access would not allow from a derived test class.
class LoginStateTest : public ScreenTest {
public:
    void SetUp() override {
        ScreenTest::SetUp();
        HttpHelper::getInstance()->destroy();
        // The services hold plain addresses of this fixture's members, so TearDown has to empty
        // them before the fixture dies.
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        platform::services().plugins = &plugins;
        auto push = std::make_unique<RecordingPlugin>();
        // Taken before the move, which leaves push empty; from then on the plugin manager owns the
        // plugin.
        pushPlugin = push.get();
        plugins.registerPlugin("PushNotification", std::move(push));
        // Starts as true so that a test expecting false can tell that the login reply switched it
        // off.
        AdHelper::getInstance()->_adsEnabled = true;
        AdHelper::getInstance()->_internalAds.clear();
        support::probeRoute(Route::MainMenu);
        support::probeRoute(Route::Matchup);
        // One test turns profile photos off in the shared World, so both switches are set again
        // for each test.
        World::getInstance()->_loadProfilePhotos = true;
        World::getInstance()->_loadCoverPhotos = true;
    }
    void TearDown() override {
        ScreenTest::TearDown();
        HttpHelper::getInstance()->destroy();
        platform::services() = {};
    }
    // A failed ASSERT in here ends the helper but not the calling test, which goes on to its next
    // line.
    void start() {
        navigation::replace(Route::Login);
        frame();
        ASSERT_NE(support::findNode<LoginState>(), nullptr);
    }
    // The pending Graph read of a path; 0 when there is none.
    int graphRequest(const std::string& path) {
        // With several reads of one path waiting, the first in the container's order is taken. The
        // value 0 can mean "none" because it is not used as a request id.
        for (const auto& [id, pending] : facebook.pending) {
            if (pending.path == path) {
                return id;
            }
        }
        return 0;
    }
    bool answerGraph(const std::string& path, int code, const std::string& text) {
        // The id is looked up on each call, so two calls with the same path answer two successive
        // reads, as the failure table does with "/me".
        const int id = graphRequest(path);
        return id != 0 && facebook.answer(id, code, text);
    }
    // The login request, or null.
    std::shared_ptr<platform::HttpRequest> loginRequest() {
        for (const auto& request : http.sent) {
            // http.sent is not emptied between the cases of a table, so the completion tells a
            // request that still waits from the earlier ones.
            if (request->url.find("/api/login/") != std::string::npos && request->completion) {
                return request;
            }
        }
        return nullptr;
    }
    bool loginPanelTouchable() {
        engine::ui::Widget* button = support::findWidget("rootPanel/loginScreen/login_button");
        return button && button->isTouchEnabled();
    }
    bool overlayShown() { return support::findNode<LoadingLayer>() != nullptr; }
    // The whole automatic path after the poll found a Facebook login.
    void answerEverything() {
        ASSERT_TRUE(answerGraph("/me", 0, kProfile));
        ASSERT_NE(loginRequest(), nullptr);
        http.answer(loginRequest(), 200, kLoginOk);
        // Needs profile photos switched on; with them off there is no picture read and this
        // assertion fails.
        ASSERT_TRUE(answerGraph("/me/picture", 0, kPicture));
        frame();
    }

    FakeHttpClient http;
    FakeFacebookBridge facebook;
    platform::PluginManager plugins;
    RecordingPlugin* pushPlugin = nullptr;
};

TEST_F(LoginStateTest, SignedInPlayerGoesStraightToTheMenu) {
    facebook.loggedIn = true;
    pushPlugin->answer = "";
    start();
    EXPECT_TRUE(overlayShown());
    // Polls 0.2 s apart put the 11th at 2.2 s, which fits the panel test below; 0.21 s therefore
    // passes just the first.
    director->advance(0.21);
    // Checked before the id is used as a key below, because 0 names no read.
    ASSERT_NE(graphRequest("/me"), 0);
    EXPECT_EQ(facebook.pending[graphRequest("/me")].params.at("fields"),
              "cover,id,location,last_name,first_name");

    ASSERT_TRUE(answerGraph("/me", 0, kProfile));
    auto login = loginRequest();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->url, World::getInstance()->getServerAddress(
                              "/api/login/user/1001/token/token-1/regid/null"));
    EXPECT_EQ(login->method, platform::HttpMethod::Post);
    EXPECT_EQ(login->body, "") << "no nonce on the login";
    EXPECT_EQ(facebook.pending[graphRequest("/me/picture")].params,
              (platform::FacebookBridge::Params{
                  {"width", "86"}, {"height", "86"}, {"redirect", "false"}}));

    // The login is answered before the picture to show that a finished login alone does not leave
    // the screen.
    http.answer(login, 200, kLoginOk);
    frame();
    EXPECT_EQ(support::runningProbe(), "") << "the picture URL is still awaited";
    ASSERT_TRUE(answerGraph("/me/picture", 0, kPicture));
    frame();
    EXPECT_EQ(support::runningProbe(), "MainMenu");
    EXPECT_EQ(support::findWidget("login_button"), nullptr) << "the panel never showed";

    World* world = World::getInstance();
    EXPECT_EQ(world->_userId, "1001");
    EXPECT_EQ(world->_userName, "Budi Santoso");
    EXPECT_EQ(world->_userNameShort, "Budi S.");
    EXPECT_EQ(world->_userLocation, "Bandung");
    EXPECT_EQ(world->_userCoverUrl, "http://graph.test/cover_1001.jpg");
    EXPECT_EQ(world->_userPhotoUrl, "http://graph.test/fb/1001.png");
    EXPECT_EQ(world->_userPangkat, "Cendekia");
    EXPECT_TRUE(AdHelper::getInstance()->_adsEnabled);
    EXPECT_EQ(AdHelper::getInstance()->_internalAds.size(), 1u);
}

// Reserved characters must be percent-encoded, or the id 10/01 would add a path segment and the ?
// in the token would start a query. The slash becomes %2F, the question mark %3F and the space
// %20, while the 32-character push answer passes unchanged.
TEST_F(LoginStateTest, TheTokenAndIdsArePathSegments) {
    facebook.loggedIn = true;
    facebook.token = "a/b?c d";
    pushPlugin->answer = "0123456789abcdef0123456789abcdef";
    start();
    director->advance(0.21);
    // An empty last_name is accepted and the login goes out; a profile that lacks the names
    // altogether is refused in the table below.
    ASSERT_TRUE(answerGraph("/me", 0, R"({"id":"10/01","first_name":"A","last_name":""})"));
    ASSERT_NE(loginRequest(), nullptr);
    EXPECT_EQ(loginRequest()->url, World::getInstance()->getServerAddress(
                                       "/api/login/user/10%2F01/token/a%2Fb%3Fc%20d/regid/"
                                       "0123456789abcdef0123456789abcdef"));
}

TEST_F(LoginStateTest, ThePanelShowsAfterTheEleventhPollAndATapSignsIn) {
    start();
    director->advance(2.1);
    EXPECT_EQ(support::findWidget("login_button"), nullptr) << "never before the 11th poll";
    EXPECT_TRUE(overlayShown());
    // Brings the clock to 2.25 s, just past the 11th poll at 2.2 s; at 2.1 s ten polls had run.
    director->advance(0.15);
    ASSERT_TRUE(loginPanelTouchable());
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(facebook.pending.empty());

    ASSERT_TRUE(support::tap("rootPanel/loginScreen/login_button"));
    EXPECT_TRUE(overlayShown());
    EXPECT_FALSE(loginPanelTouchable());
    // No Facebook session yet: the read fails and the login dialog opens; its permissions lack
    // user_location, so the login is asked once more, then the profile is read again.
    ASSERT_TRUE(answerGraph("/me", 190, R"({"error":{"code":190}})"));
    EXPECT_TRUE(facebook.loggedIn);
    answerEverything();
    EXPECT_EQ(support::runningProbe(), "MainMenu");
}

// Each case breaks the automatic path at another point and then signs in by a tap on the same
// screen, which shows that a failure leaves nothing behind that blocks a new attempt.
TEST_F(LoginStateTest, FailedReadsAndRefusalsBringThePanelBack) {
    struct Case {
        const char* name;
        std::function<void(LoginStateTest&)> fail;
    };
    const Case cases[] = {
        {"profile read fails twice",
         [](LoginStateTest& t) {
             ASSERT_TRUE(t.answerGraph("/me", 190, "{}"));
             // The first failure leads to a login and a second read; this second failure ends the
             // attempt, which the "no third read" check relies on.
             ASSERT_TRUE(t.answerGraph("/me", 2, "{}"));
         }},
        {"profile without names",
         [](LoginStateTest& t) {
             ASSERT_TRUE(t.answerGraph("/me", 0, R"({"id":"1001"})"));
             // Both names are present here, but the id is a JSON number instead of a string, and
             // the profile still counts as failed.
             ASSERT_TRUE(
                 t.answerGraph("/me", 0, R"({"id":1001,"first_name":"A","last_name":"B"})"));
         }},
        {"server refuses",
         [](LoginStateTest& t) {
             ASSERT_TRUE(t.answerGraph("/me", 0, kProfile));
             t.http.answer(t.loginRequest(), 200, R"({"isSuccess":false})");
         }},
        {"server reply not JSON",
         [](LoginStateTest& t) {
             ASSERT_TRUE(t.answerGraph("/me", 0, kProfile));
             t.http.answer(t.loginRequest(), 200, "<html>");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        facebook.loggedIn = true;
        start();
        director->advance(0.21);
        c.fail(*this);
        // The result is ignored on purpose: a picture read waits only in the cases whose profile
        // was accepted, and in the others this returns false.
        answerGraph("/me/picture", 0, kPicture);
        frame();
        EXPECT_TRUE(loginPanelTouchable()) << "the automatic path ends at the panel";
        EXPECT_FALSE(overlayShown());
        EXPECT_EQ(support::runningProbe(), "");
        EXPECT_EQ(graphRequest("/me"), 0) << "no third read";

        // The player tries again and gets in.
        ASSERT_TRUE(support::tap("rootPanel/loginScreen/login_button"));
        answerEverything();
        EXPECT_EQ(support::runningProbe(), "MainMenu");
        // Reads left over from this case would otherwise be found by graphRequest in the next one.
        facebook.pending.clear();
    }
}

// The location is the text before the first comma, so "Medan, Sumatera Utara" gives Medan. A
// missing location or name falls back to Indonesia, and ", Aceh" stays whole because the cut would
// leave nothing.
TEST_F(LoginStateTest, ProfileLocationsAndSwitches) {
    struct Case {
        const char* profile;
        const char* location;
    };
    const Case cases[] = {
        {R"({"id":"1","first_name":"A","last_name":"B","location":{"name":"Medan, Sumatera Utara"}})",
         "Medan"},
        {R"({"id":"1","first_name":"A","last_name":"B"})", "Indonesia"},
        {R"({"id":"1","first_name":"A","last_name":"B","location":{"name":", Aceh"}})", ", Aceh"},
        {R"({"id":"1","first_name":"A","last_name":"B","location":{"id":"9"}})", "Indonesia"},
    };
    World* world = World::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        facebook.loggedIn = true;
        world->_loadProfilePhotos = false;
        start();
        director->advance(0.21);
        ASSERT_TRUE(answerGraph("/me", 0, c.profile));
        EXPECT_EQ(world->_userLocation, c.location);
        EXPECT_EQ(graphRequest("/me/picture"), 0) << "photos off: no picture read";
        http.answer(loginRequest(), 200, R"({"isSuccess":true,"admobEnabled":"true"})");
        frame();
        EXPECT_EQ(support::runningProbe(), "MainMenu");
        EXPECT_FALSE(AdHelper::getInstance()->_adsEnabled) << "only the JSON value true";
    }
}

TEST_F(LoginStateTest, APendingChallengeOpensTheMatchSetUp) {
    facebook.loggedIn = true;
    // The fake plugin has a single answer: other tests see it as the regid segment, here it is
    // read as the waiting notification.
    pushPlugin->answer = R"({"action":"challenge","game_id":"g-5","user_name":"Siti N.",
        "userIdLawan":"1002","topicName":"Sains"})";
    start();
    director->advance(0.21);
    answerEverything();
    EXPECT_EQ(support::runningProbe(), "Matchup");
    // Mode 2 belongs to a challenge; the menu tests expect 1 for an accepted invitation and 3 for
    // a replay.
    EXPECT_EQ(World::getInstance()->_gameMode, 2);
    EXPECT_EQ(World::getInstance()->_gameId, "g-5");
    EXPECT_EQ(World::getInstance()->_opponentId, "1002");
}

TEST_F(LoginStateTest, BackEndsTheGameAndLateRepliesFindNoScreen) {
    facebook.loggedIn = true;
    start();
    director->advance(0.21);
    ASSERT_TRUE(answerGraph("/me", 0, kProfile));
    // Leaves while both the picture read and the login request are unanswered, so both have to be
    // dropped.
    navigation::replace(Route::MainMenu);
    frame();
    frame();
    EXPECT_EQ(graphRequest("/me/picture"), 0) << "the screen's Graph reads are dropped";
    // The last HTTP request sent is the login, since Graph reads go through the Facebook fake and
    // not through http.
    EXPECT_TRUE(http.wasCancelled(http.sent.back()));

    start();
    support::pressBack();
    EXPECT_TRUE(director->isEnded());
}

} // namespace
