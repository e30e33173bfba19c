/*
 * Runs the app's launch against a fake HTTP client, a recording plugin and a probe in place of the
 * login screen, and checks which screen comes up. A normal launch leaves one connection request in
 * the fake client; the test answers it, and the next frame lets the chosen screen appear. The
 * director, World, HttpHelper and platform services outlive a test, so SetUp and TearDown reset
 * the shared state they use, and a test that changes World puts it back.
 */
#include "app/AppDelegate.h"

#include "app/ScreenRoutes.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/plugin/PluginManager.h"
#include "screens/NoConnectionState.h"
#include "services/HttpHelper.h"
#include "support/FakeHttpClient.h"
#include "support/RecordingPlugin.h"
#include "support/RouteProbe.h"

#include <gtest/gtest.h>

namespace {

using navigation::Route;

// A launch from nothing: no scene, no view; the login is a probe.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        director->reset();
        engine::FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) +
                                                          "/resources");
        HttpHelper::getInstance()->destroy();
        platform::services().http = &http;
        platform::services().plugins = &plugins;
        auto ads = std::make_unique<RecordingPlugin>();
        // Taken before the move: the plugin manager owns the plugin afterwards, and the tests read
        // its calls through this pointer.
        adsPlugin = ads.get();
        plugins.registerPlugin("AdsAdmob", std::move(ads));
        navigation::clearRoutes();
        registerScreenRoutes();
        // Comes after registerScreenRoutes, so that the probe takes the place of the real login
        // route.
        support::probeRoute(Route::Login);
    }
    void TearDown() override {
        director->reset();
        navigation::clearRoutes();
        HttpHelper::getInstance()->destroy();
        // The services point at members of this fixture, which is destroyed after the test, so the
        // pointers must not stay behind.
        platform::services() = {};
    }
    void frame() { support::frame(); }

    engine::Director* director = engine::Director::getInstance();
    FakeHttpClient http;
    platform::PluginManager plugins;
    RecordingPlugin* adsPlugin = nullptr;
    AppDelegate app;
};

TEST_F(AppDelegateTest, LaunchSetsTheDisplayUpThenChecksTheConnection) {
    EXPECT_EQ(app.getRenderSurfaceAttributes(),
              (engine::RenderSurfaceAttributes{8, 8, 8, 8, 24, 8}));
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    engine::View* view = director->getView();
    ASSERT_NE(view, nullptr) << "a missing view is created";
    EXPECT_EQ(view->getName(), "brenvia");
    EXPECT_EQ(view->getDesignResolutionSize().width, 600.0f);
    EXPECT_EQ(view->getDesignResolutionSize().height, 854.0f);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    EXPECT_FLOAT_EQ(World::getInstance()->_scaleFactor, 600.0f / 480.0f);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // whatever follows the equals sign is left open.
    EXPECT_EQ(adsPlugin->calls.front().rfind("configDeveloperInfo|AdmobID=", 0), 0u);

    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url, platform::Settings::current().connectionCheckUrl);
    frame();
    EXPECT_EQ(director->getSceneStackSize(), 0u) << "no screen before the check answers";
    http.answerLast(200, "ok");
    frame();
    EXPECT_EQ(support::runningProbe(), "Login");
}

TEST_F(AppDelegateTest, AFailedCheckShowsTheNoConnectionScreenOnce) {
    for (long status : {-1L, 404L, 500L, 503L}) {
        SCOPED_TRACE(status);
        // Clears the screen and request of the round before, so the stack size of 1 below belongs
        // to this status alone.
        director->reset();
        http.sent.clear();
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        http.answerLast(status);
        frame();
        EXPECT_EQ(director->getSceneStackSize(), 1u);
        EXPECT_NE(support::findNode<NoConnectionState>(), nullptr);
        EXPECT_EQ(support::runningProbe(), "");
    }
}

TEST_F(AppDelegateTest, DevelopmentModeRunsTheLoginWithoutARequest) {
    director->setView(engine::View::create("program", {1080.0f, 1920.0f}));
    World::getInstance()->init();
    World::getInstance()->_localMode = true;
    // Called directly, without a launch, which is why the test sets up the view and World itself.
    AppDelegate::chooseFirstScreen();
    frame();
    EXPECT_TRUE(http.sent.empty());
    EXPECT_EQ(support::runningProbe(), "Login");
    // World is shared by the whole process; left on, the flag would reach the tests that expect a
    // request.
    World::getInstance()->_localMode = false;
}

TEST_F(AppDelegateTest, TheProgramsViewIsKeptAndBackgroundOnlyPausesFrames) {
    director->setView(engine::View::create("program", {1080.0f, 1920.0f}));
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(director->getView()->getName(), "program");
    http.answerLast(200);
    frame();
    engine::Scene* login = director->getRunningScene();

    app.applicationDidEnterBackground();
    EXPECT_FALSE(director->isAnimationRunning());
    const auto frames = director->getTotalFrames();
    // The loop is driven by hand here: a paused director must let the call pass without counting a
    // frame.
    director->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), frames);
    app.applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimationRunning());
    director->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    EXPECT_EQ(director->getRunningScene(), login);
}

} // namespace
