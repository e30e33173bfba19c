#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Layout.h"
#include "engine/ui/WidgetLookup.h"
#include "match/ConnectionTimeoutScene.h"
#include "screens/NoConnectionState.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

namespace {

using engine::ui::Widget;

using FailureScreensTest = ScreenTest;

TEST_F(FailureScreensTest, NoConnectionButtonEndsTheApplication) {
    director->pushScene(NoConnectionState::createScene());
    frame();
    Widget* ok = support::findWidget("ok_button");
    ASSERT_NE(ok, nullptr);
    ok->getEventDispatcher()->touchBegan(0, support::centreOf(ok));
    ok->getEventDispatcher()->touchCancelled(0, support::centreOf(ok));
    frame();
    EXPECT_FALSE(director->isEnded()) << "only a completed tap";
    support::tap("ok_button");
    EXPECT_TRUE(director->isEnded());
}

TEST_F(FailureScreensTest, OpponentLeftScreenDimsAndBlocksTheScreenBelow) {
    director->pushScene(ConnectionTimeoutScene::createScene());
    director->advance(1.0 / 60);
    auto* layer = director->getRunningScene()->getChildren().front();
    auto* dim = dynamic_cast<engine::ui::Layout*>(layer->getChildren().front());
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->getBackGroundColorOpacity(), 128);
    EXPECT_EQ(dim->getBackGroundColor(), (engine::Color3B{0, 0, 0}));
    EXPECT_EQ(dim->getContentSize().width, director->getWinSize().width);
    EXPECT_TRUE(dim->isTouchEnabled());
    EXPECT_TRUE(dim->isSwallowTouches());
    EXPECT_NE(engine::ui::seekWidgetByName(layer, "ok_button"), nullptr);
}

} // namespace
