/*
 * Checks the screen shown when the opponent has left: how its OK button reacts, and how the
 * server's message brings it up over a running match. The screen is pushed on top of the match, so
 * OK must clear the whole scene stack and not just return to the play screen below.
 */
#include "MatchScreenTest.h"
#include "match/ConnectionTimeoutScene.h"
#include "match/PlayState.h"

#include <gtest/gtest.h>

namespace {

using OpponentLeftTest = matchtest::MatchScreenTest;

TEST_F(OpponentLeftTest, OkReplacesTheWholeScreenChainWithTheMainMenu) {
    director->pushScene(ConnectionTimeoutScene::createScene());
    frame();
    ASSERT_EQ(director->getSceneStackSize(), 2u);
    engine::ui::Widget* ok = support::findWidget("panel_awal/ok_button");
    ASSERT_NE(ok, nullptr);
    director->getEventDispatcher()->touchBegan(0, support::centreOf(ok));
    // A touch that begins on the button but is cancelled must not leave the screen.
    director->getEventDispatcher()->touchCancelled(0, support::centreOf(ok));
    frame();
    EXPECT_FALSE(shows(navigation::Route::MainMenu)) << "only a completed tap";

    ASSERT_TRUE(support::tap("panel_awal/ok_button"));
    frame();
    EXPECT_TRUE(shows(navigation::Route::MainMenu));
    EXPECT_EQ(director->getSceneStackSize(), 1u) << "the match below is dropped";
}

// The server tells the one who stayed that the opponent left in mid-match; the
// play screen stops under the opponent-left screen, whose OK leads to the main menu.
TEST_F(OpponentLeftTest, TheServersOpponentLeftMessageShowsTheScreenInMidMatch) {
    support::probeRoute(navigation::Route::Result);
    world->_gameId = "1401";
    world->_isRealtime = true;
    world->_isSideA = true;
    world->parseSoal(matchtest::questionSet(6));
    // The channel has to be open before the play screen comes, since the match set-up that
    // normally opens it is skipped here.
    SocketIOHelper::getInstance()->init(world->getServerAddress("/1401"));
    navigation::replace(navigation::Route::Play);
    // Waits until answers are accepted, so that the message arrives in the middle of play.
    ASSERT_TRUE(support::advanceUntil([&] {
        auto* play = support::findNode<PlayState>();
        return play && play->answersOpen();
    }));
    // The player is side A, so total_xp_a is the total to take over; it comes as text and is
    // stored as the number 215.
    channel->message(R"({"action":"opponent_left","h2hScore":"1-0","total_xp_a":"215"})");
    frame();
    ASSERT_NE(support::findNode<ConnectionTimeoutScene>(), nullptr);
    EXPECT_EQ(world->_totalXp, 215);
    // The match below does not go on: no result screen, no more reports.
    const std::size_t sent = http.sent.size();
    // Twenty seconds at 60 frames a second, in which a match still running below would send
    // reports or move on.
    for (int i = 0; i < 60 * 20; ++i) {
        frame();
    }
    EXPECT_FALSE(shows(navigation::Route::Result));
    EXPECT_EQ(http.sent.size(), sent);
    ASSERT_TRUE(support::tap("panel_awal/ok_button"));
    frame();
    EXPECT_TRUE(shows(navigation::Route::MainMenu));
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    EXPECT_EQ(SocketIOHelper::getInstance()->_client, nullptr) << "the channel is closed";
}

} // namespace
