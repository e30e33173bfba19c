/*
 * Works the options screen through taps, the back key and a push message, and checks the sound
 * switches, the scene stack and the player data held in World. The fixture puts its audio, HTTP
 * and Facebook doubles in place first, then pushes the options over a menu probe, so a test starts
 * with two scenes on the stack. Results are read from the widget tree, the singletons and the
 * doubles.
 */
#include "screens/OptionScreenState.h"

#include "core/SoundHelper.h"
#include "engine/audio/Audio.h"
#include "engine/base/Configuration.h"
#include "engine/ui/ImageView.h"
#include "platform/Services.h"
#include "screens/LoginState.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RecordingAudioEngine.h"
#include "support/RouteProbe.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

namespace {

using navigation::Route;

// The options pushed over a menu probe, as the menu's button does.
class OptionScreenStateTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The configuration is a singleton that outlives the fixture, so values from an earlier
        // test are dropped before the screen is built.
        engine::Configuration::getInstance()->clear();
        engine::setAudioEngine(&audio);
        HttpHelper::getInstance()->destroy();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        // Starts logged in so that the logout test can see the flag turn false.
        facebook.loggedIn = true;
        // These are the menu below and the two screens the tests open from the options. Login gets
        // no probe because the logout test looks for the real LoginState.
        for (Route route : {Route::MainMenu, Route::UserInfo, Route::Matchup}) {
            support::probeRoute(route);
        }
        navigation::replace(Route::MainMenu);
        frame();
        navigation::push(Route::Options);
        frame();
        options = support::findNode<OptionScreenState>();
        ASSERT_NE(options, nullptr);
    }
    // The services hold the addresses of doubles that are members of this fixture. They are reset
    // here, after the base teardown, so no pointer to them remains when the members are destroyed.
    void TearDown() override {
        ScreenTest::TearDown();
        HttpHelper::getInstance()->destroy();
        engine::setAudioEngine(nullptr);
        platform::services() = {};
    }
    // Reads the frame name from the widget's user string, such as "on.png". A path that finds
    // nothing gives an empty string, which fails the comparison.
    static std::string shownFrame(const char* path) {
        engine::ui::Widget* image = support::findWidget(path);
        return image ? image->getUserString() : "";
    }

    RecordingAudioEngine audio;
    FakeHttpClient http;
    FakeFacebookBridge facebook;
    // Points into the scene tree without owning the screen, so it must not be used once the
    // options are closed or replaced.
    OptionScreenState* options = nullptr;
};

TEST_F(OptionScreenStateTest, SwitchesFollowEachTap) {
    struct Case {
        const char* path;
        // Asks the helper anew at each call, so one function serves the checks before and after
        // both taps.
        std::function<bool()> on;
    };
    for (const Case& c : {Case{"sound/btn_sfx",
                               [] {
                                   return SoundHelper::getInstance()->isSoundOn();
                               }},
                          Case{"sound/btn_musik", [] {
                                   return SoundHelper::getInstance()->isMusicOn();
                               }}}) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(c.on());
        EXPECT_EQ(shownFrame(c.path), "on.png");
        ASSERT_TRUE(support::tap(c.path));
        EXPECT_FALSE(c.on());
        EXPECT_EQ(shownFrame(c.path), "off.png");
        ASSERT_TRUE(support::tap(c.path));
        EXPECT_TRUE(c.on());
        EXPECT_EQ(shownFrame(c.path), "on.png");
    }
}

TEST_F(OptionScreenStateTest, CloseAndBackReturnToTheScreenBelow) {
    ASSERT_TRUE(support::tap("panel_opt/close_btn"));
    frame();
    EXPECT_EQ(support::runningProbe(), "MainMenu");
    EXPECT_EQ(director->getSceneStackSize(), 1u);

    // The close button has popped the options, so they are pushed again to try the back key from
    // the same two-scene stack.
    navigation::push(Route::Options);
    frame();
    support::pressBack();
    frame();
    EXPECT_EQ(support::runningProbe(), "MainMenu");
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    // The back key must close just the options and not end the application as well.
    EXPECT_FALSE(director->isEnded());
}

TEST_F(OptionScreenStateTest, PlayerInfoOpensThePlayersOwnPage) {
    World::getInstance()->_userId = "1001";
    ASSERT_TRUE(support::tap("panel_opt/info_pemain"));
    frame();
    EXPECT_EQ(support::runningProbe(), "UserInfo");
    EXPECT_EQ(World::getInstance()->_infoUserId, "1001");
    // Menu, options and player page make three: the page is pushed, so the options stay below it.
    EXPECT_EQ(director->getSceneStackSize(), 3u);
    EXPECT_TRUE(facebook.pending.empty());
}

TEST_F(OptionScreenStateTest, LogoutLeavesOneLoginScreenAndNothingOfThePlayer) {
    World* world = World::getInstance();
    world->_userId = "1001";
    world->_userName = "Budi Santoso";
    world->_userNameShort = "Budi S.";
    world->_userPhotoUrl = "http://graph/1001.png";
    world->_userCoverUrl = "http://graph/c.png";
    world->_userPangkat = "Cendekia";
    world->_mainMenuData = R"({"topik":[]})";
    world->_invitationLists[0] = {"g-1"};
    world->_reportLists[2] = {"Sains"};
    world->addTopicXp("Sains", 120);
    world->_subInfo["Tata Surya"] = "info";

    ASSERT_TRUE(support::tap("panel_opt/logout"));
    frame();
    frame();
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    ASSERT_NE(support::findNode<LoginState>(), nullptr);
    EXPECT_FALSE(facebook.loggedIn);
    // Pointers to the fields let the loop read their values as they are after the logout, and not
    // copies taken earlier.
    for (const std::string* field :
         {&world->_userId, &world->_userName, &world->_userNameShort, &world->_userPhotoUrl,
          &world->_userCoverUrl, &world->_userPangkat, &world->_mainMenuData}) {
        EXPECT_EQ(*field, "");
    }
    EXPECT_TRUE(world->_invitationLists[0].empty());
    EXPECT_TRUE(world->_reportLists[2].empty());
    EXPECT_EQ(world->getTopicXp("Sains"), 0u);
    EXPECT_TRUE(world->_subInfo.empty());

    // No Facebook login remains: the login panel comes.
    director->advance(2.3);
    EXPECT_NE(support::findWidget("rootPanel/loginScreen/login_button"), nullptr);
}

TEST_F(OptionScreenStateTest, AChallengeShowsThePopupOverTheOptions) {
    // Enters where a native push message arrives, as JSON text, so the parsing and the event are
    // covered along with the popup.
    nativeGcmCallback(R"({"action":"challenge","game_id":"g-3","user_name":"Siti N.",
        "topicName":"Sains"})");
    frame();
    ASSERT_NE(options->getChallengePopup(), nullptr);
    ASSERT_TRUE(support::tap("panel_awal/oke_button"));
    frame();
    EXPECT_EQ(support::runningProbe(), "Matchup");
    EXPECT_EQ(director->getSceneStackSize(), 1u) << "the menu under the options went too";
}

} // namespace
