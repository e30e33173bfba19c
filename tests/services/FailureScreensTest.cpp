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

class FailureScreensTest : public ScreenTest {
protected:
    void tap(const engine::Vec2& point) {
        director->getEventDispatcher()->touchBegan(0, point);
        director->getEventDispatcher()->touchEnded(0, point);
        director->advance(1.0 / 60);
    }
    engine::Vec2 centre(Widget* widget) {
        const engine::Size size = widget->getContentSize();
        return widget->convertToWorldSpace({size.width / 2, size.height / 2});
    }
    Widget* show(engine::Scene* screen, const char* button) {
        director->pushScene(screen);
        director->advance(1.0 / 60);
        return engine::ui::seekWidgetByName(director->getRunningScene(), button);
    }
};

TEST_F(FailureScreensTest, NoConnectionButtonEndsTheApplication) {
    Widget* ok = show(NoConnectionState::createScene(), "ok_button");
    ASSERT_NE(ok, nullptr);
    ok->getEventDispatcher()->touchBegan(0, centre(ok));
    ok->getEventDispatcher()->touchCancelled(0, centre(ok));
    director->advance(1.0 / 60);
    EXPECT_FALSE(director->isEnded()) << "only a completed tap";
    tap(centre(ok));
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
