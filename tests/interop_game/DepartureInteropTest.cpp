#include "DevServerFixture.h"
#include "ScriptedLivePlayer.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "flow/Navigation.h"
#include "match/ConnectionTimeoutScene.h"
#include "match/PlayState.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "support/RouteProbe.h"
#include "support/ScreenDriver.h"

#include <rapidjson/document.h>

#include <chrono>
#include <memory>

namespace {

using navigation::Route;

// A live match of the game's own screens against another client that leaves it: the server
// ends it as a forfeit 15 s later and the game shows the opponent-left screen, its OK leading
// to the main menu; the stored game is the stayer's win.
class DepartureInteropTest : public DevServerFixture {
protected:
    std::string matchBotAfter() const override { return "120"; }
    void SetUp() override {
        DevServerFixture::SetUp();
        wallClock = true;
    }
    void TearDown() override {
        SocketIOHelper::getInstance()->disconnect();
        engine::Director::getInstance()->advance(1.0 / 60);
        HttpHelper::getInstance()->destroy();
        DevServerFixture::TearDown();
    }
};

TEST_F(DepartureInteropTest, AnOpponentWhoLeavesInRoundTwoIsReportedWithin20Seconds) {
    useGameClients("100001");
    support::probeRoute(Route::MainMenu);
    ASSERT_TRUE(loginGamePlayer("100001"));
    World* w = World::getInstance();
    w->_userNameShort = "Budi S.";
    w->_topicName = "Tata Surya";
    w->_userPhotoUrl.clear();
    w->_userCoverUrl.clear();
    w->_gameMode = 0;
    navigation::replace(Route::Matchup);
    pumpUntil([] { return false; }, 0.3);
    auto other = std::make_unique<ScriptedLivePlayer>(*http, mainBase(), "100002");
    other->loginAndSearch(devLogin("100002", "public_profile"), "Tata_Surya");

    PlayState* play = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (play = support::findNode<PlayState>()) != nullptr; }, 60));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pumpUntil([&] { return play->answersOpen() && play->round() == round; }, 30));
        support::tapAt(support::centreOf(play->getButtonWithTitle(play->question().correctText)));
    }
    const int points = play->playerScore();
    EXPECT_GT(points, 0);
    // The other client goes in round 2: its channel closes with it.
    ASSERT_TRUE(pumpUntil([&] { return play->answersOpen() && play->round() == 2; }, 30));
    other.reset();
    const auto left = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        pumpUntil([&] { return support::findNode<ConnectionTimeoutScene>() != nullptr; }, 25))
        << "no opponent-left screen";
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - left).count();
    EXPECT_GE(waited, 14.0);
    EXPECT_LE(waited, 20.0);

    // Stored so: the one who stayed won, with its points and both bonuses.
    const std::string nonce = HttpHelper::getInstance()->_nonceSource;
    const auto hash = HttpHelper::generateNonce(nonce, platform::Settings::current().nonceSeed);
    const auto result = request(mainBase() + "/api/loadresultdata/player/100001/" + w->_gameId,
                                "POST", "{\"nonce\":\"" + std::to_string(hash) + "\"}");
    rapidjson::Document stored;
    stored.Parse(result.body.c_str());
    ASSERT_TRUE(stored.IsObject()) << result.body;
    EXPECT_EQ(std::string(stored["player_a_score"].GetString()), std::to_string(points + 35 + 90));
    EXPECT_EQ(std::string(stored["player_b_score"].GetString()), "35");
    EXPECT_EQ(std::to_string(w->_totalXp), std::string(stored["total_xp_a"].GetString()))
        << "the message carried the XP of the win";

    ASSERT_TRUE(support::tap("panel_awal/ok_button"));
    support::frame();
    EXPECT_EQ(support::runningProbe(), "MainMenu");
}

} // namespace
