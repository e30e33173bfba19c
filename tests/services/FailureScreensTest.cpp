/*
 * Drives the failure screens with touches and a fake HTTP client. The no-connection tests push the
 * screen, run a frame, then tap ok_button to end the director or coba_button to go back and send
 * again; the last test reads the opponent-left layer without tapping. The director, HttpHelper and
 * the services table are shared, so the HTTP test clears the helper before and after use.
 */
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Layout.h"
#include "engine/ui/WidgetLookup.h"
#include "match/ConnectionTimeoutScene.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "screens/NoConnectionState.h"
#include "services/HttpHelper.h"
#include "support/FakeHttpClient.h"
#include "support/ScreenRender.h"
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
    // A press that is cancelled must change nothing: if the button acted on the press, a touch
    // taken back would already quit the game.
    ok->getEventDispatcher()->touchBegan(0, support::centreOf(ok));
    ok->getEventDispatcher()->touchCancelled(0, support::centreOf(ok));
    frame();
    EXPECT_FALSE(director->isEnded()) << "only a completed tap";
    support::tap("ok_button");
    EXPECT_TRUE(director->isEnded());
}

TEST_F(FailureScreensTest, CobaLagiSendsAgainWhatWasGivenUpOrChecksAgainWhenAlone) {
    FakeHttpClient http;
    platform::services().http = &http;
    HttpHelper* helper = HttpHelper::getInstance();
    helper->destroy();
    int answers = 0;
    helper->addRequest(
        "http://h/api/rank/player/1/Sejarah", platform::HttpMethod::Post, scene,
        [&](const std::string&) { ++answers; }, false);
    // Four failures are the first send plus three retries, and 2.5 s outlasts each retry wait. The
    // request is then given up, which raises the screen; the tap makes send number five.
    for (int attempt = 0; attempt < 4; ++attempt) {
        http.answerLast(-1);
        director->advance(2.5);
    }
    ASSERT_NE(support::findNode<NoConnectionState>(), nullptr);
    ASSERT_EQ(director->getSceneStackSize(), 2u);
    EXPECT_TRUE(support::renderRunningScreen("no_connection.png"));
    ASSERT_TRUE(support::tap("coba_button"));
    frame();
    EXPECT_EQ(director->getRunningScene(), scene) << "back where it was";
    ASSERT_EQ(http.sent.size(), 5u);
    http.answerLast(200, "{}");
    EXPECT_EQ(answers, 1);

    // At start-up the screen is alone: the connection is checked again.
    director->reset();
    director->pushScene(NoConnectionState::createScene());
    frame();
    http.sent.clear();
    ASSERT_TRUE(support::tap("coba_button"));
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url, platform::Settings::current().connectionCheckUrl);
    EXPECT_FALSE(director->isEnded());
    // The fake client is local to this test, so the helper drops its requests before the pointer
    // to the client is cleared.
    helper->destroy();
    platform::services().http = nullptr;
}

TEST_F(FailureScreensTest, OpponentLeftScreenDimsAndBlocksTheScreenBelow) {
    director->pushScene(ConnectionTimeoutScene::createScene());
    director->advance(1.0 / 60);
    auto* layer = director->getRunningScene()->getChildren().front();
    // The cast yields null unless the first child is a Layout, so the dimming panel has to stay
    // first in the layer.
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
