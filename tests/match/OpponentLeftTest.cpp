#include "MatchScreenTest.h"
#include "match/ConnectionTimeoutScene.h"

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
    director->getEventDispatcher()->touchCancelled(0, support::centreOf(ok));
    frame();
    EXPECT_FALSE(shows(navigation::Route::MainMenu)) << "only a completed tap";

    ASSERT_TRUE(support::tap("panel_awal/ok_button"));
    frame();
    EXPECT_TRUE(shows(navigation::Route::MainMenu));
    EXPECT_EQ(director->getSceneStackSize(), 1u) << "the match below is dropped";
}

} // namespace
