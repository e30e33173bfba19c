/*
 * Checks how push messages become game state. A challenge arrives either by polling the plug-in
 * with checkGcm or through the native callback; both fill the helper's _push fields and clear the
 * pending message, and the callback path also raises an event. setGameplayDataFromGcmData then
 * copies the fields into World. GcmHelper, World and the director outlive a test, so the fixture
 * resets the helper and swaps in its own plug-in manager each time.
 */
#include "services/GcmHelper.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "platform/Services.h"
#include "platform/plugin/PluginManager.h"
#include "platform/push/DesktopPushPlugin.h"

#include <gtest/gtest.h>

namespace {

const char* kChallenge = R"({"action":"challenge","game_id":"g-77","user_name":"Siti N.",
    "userIdLawan":"1002","topicName":"Sejarah Indonesia","pangkatLawan":"Pakar"})";

class GcmHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->reset();
        gcm = GcmHelper::getInstance();
        // The helper is one shared instance, so fields left by an earlier challenge would make a
        // result depend on the order in which the tests run.
        gcm->_message = gcm->_pushGameId = gcm->_pushTopicName = gcm->_pushOpponentId =
            gcm->_pushUserName = gcm->_pushOpponentPangkat = "";
        gcm->_pushGameMode = 0;
        platform::services().plugins = &plugins;
    }
    void TearDown() override {
        // The manager is a member of the fixture, so the pointer to it has to go before the
        // fixture does.
        platform::services().plugins = nullptr;
        engine::Director::getInstance()->reset();
    }
    // A push plug-in holding a pending message, as when opened from a notification.
    platform::DesktopPushPlugin* installPush(const std::string& pending) {
        // The function given here ignores its argument, so a task the plug-in hands to it never
        // runs.
        auto plugin = std::make_unique<platform::DesktopPushPlugin>(
            "http://127.0.0.1:9", [](std::function<void()>) {}, pending);
        // Taken before the move: the manager receives the ownership, and the pointer is good only
        // while the plug-in lives there.
        auto* raw = plugin.get();
        plugins.registerPlugin("PushNotification", std::move(plugin));
        return raw;
    }

    platform::PluginManager plugins;
    GcmHelper* gcm = nullptr;
};

TEST_F(GcmHelperTest, CheckGcmStoresAPendingChallengeOnce) {
    auto* push = installPush(kChallenge);
    EXPECT_TRUE(gcm->checkGcm());
    EXPECT_EQ(gcm->_pushGameId, "g-77");
    EXPECT_EQ(gcm->_pushUserName, "Siti N.");
    EXPECT_EQ(gcm->_pushOpponentId, "1002");
    EXPECT_EQ(gcm->_pushTopicName, "Sejarah Indonesia");
    EXPECT_EQ(gcm->_pushOpponentPangkat, "Pakar");
    EXPECT_EQ(gcm->_pushGameMode, 2);
    EXPECT_EQ(push->callStringFuncWithParam("getGcmMessage", {}), "") << "cleared on the platform";
    // The first call took the message, so a second poll finds nothing and one notification cannot
    // start the same challenge twice.
    EXPECT_FALSE(gcm->checkGcm());
}

TEST_F(GcmHelperTest, CheckGcmWithoutAChallenge) {
    const char* messages[] = {"", R"({"action":"info","game_id":"x"})", "not json", "[1]"};
    for (const char* message : messages) {
        // Registers under the same name on each pass, so the plug-in with the new message has to
        // take the place of the previous one.
        installPush(message);
        EXPECT_FALSE(gcm->checkGcm()) << message;
        EXPECT_EQ(gcm->_pushGameId, "");
        EXPECT_EQ(gcm->_pushGameMode, 0);
    }
    plugins.unloadPlugin("PushNotification");
    EXPECT_FALSE(gcm->checkGcm()) << "no plug-in: nothing pending";
    EXPECT_EQ(gcm->getRegistrationId(), "");
}

TEST_F(GcmHelperTest, PushWhileRunningRaisesTheEventOnlyForChallenges) {
    auto* push = installPush("");
    int events = 0;
    engine::EventListenerCustom* listener =
        gcm->addGcmListener([&](engine::EventCustom*) { ++events; });

    // Another action is ignored, and so is text that does not parse: neither the event count nor
    // the mode moves.
    gcm->onNotificationReceived(R"({"action":"reminder"})");
    EXPECT_EQ(events, 0);
    EXPECT_EQ(gcm->_pushGameMode, 0);
    gcm->onNotificationReceived("");
    gcm->onNotificationReceived("{broken");
    EXPECT_EQ(events, 0);

    // This free function takes no helper, so it has to reach the shared instance whose listener
    // and fields are checked here.
    nativeGcmCallback(kChallenge);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(gcm->_pushGameId, "g-77");
    EXPECT_EQ(gcm->_message, "") << "cleared after handling";
    EXPECT_EQ(push->callStringFuncWithParam("getGcmMessage", {}), "");

    gcm->deleteListener(listener);
    nativeGcmCallback(kChallenge);
    EXPECT_EQ(events, 1);
}

// Keeps the native callback the start-up connects.
class CallbackPushPlugin : public platform::PushPlugin {
public:
    std::string callStringFuncWithParam(const std::string&,
                                        const std::vector<std::string>&) override {
        return "";
    }
    void callFuncWithParam(const std::string&, const std::vector<std::string>&) override {}
    void configDeveloperInfo(const platform::PluginParams&) override {}
    void setDebugMode(bool) override {}
    // Stores the callback without running it, so the test decides when a message arrives by
    // calling native itself.
    void setNativeCallback(NativeCallback callback) override { native = std::move(callback); }

    NativeCallback native;
};

TEST_F(GcmHelperTest, StartUpConnectsTheNativeCallback) {
    EXPECT_FALSE(GcmHelper::connectNativeCallback()) << "no push plug-in";
    auto plugin = std::make_unique<CallbackPushPlugin>();
    CallbackPushPlugin* push = plugin.get();
    plugins.registerPlugin("PushNotification", std::move(plugin));
    ASSERT_TRUE(GcmHelper::connectNativeCallback());
    ASSERT_TRUE(push->native);
    int events = 0;
    gcm->addGcmListener([&](engine::EventCustom*) { ++events; });
    push->native(kChallenge);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(gcm->_pushGameId, "g-77");
}

TEST_F(GcmHelperTest, ChallengeIntoTheGameState) {
    World* world = World::getInstance();
    world->_opponentPangkat = "Pemula";
    // This message has no pangkatLawan, so "Pemula" has to survive the copy while the id, names
    // and topic are overwritten.
    installPush(R"({"action":"challenge","game_id":"g-9","user_name":"Budi","userIdLawan":"7",
                    "topicName":"Fisika"})");
    ASSERT_TRUE(gcm->checkGcm());
    gcm->setGameplayDataFromGcmData();
    EXPECT_EQ(world->_gameId, "g-9");
    EXPECT_EQ(world->_topicName, "Fisika");
    EXPECT_EQ(world->_opponentNameShort, "Budi");
    EXPECT_EQ(world->_opponentId, "7");
    EXPECT_EQ(world->_opponentPangkat, "Pemula") << "no title in the push keeps the old one";
    EXPECT_EQ(world->_gameMode, 2);
}

TEST_F(GcmHelperTest, ServerPathFollowsTheMode) {
    World* world = World::getInstance();
    world->_serverAddress = "http://game.example";
    world->_localServerAddress = "http://127.0.0.1";
    world->_localMode = false;
    // Port 8800 goes between address and path, so the stored addresses carry no port and the path
    // brings its own slash.
    EXPECT_EQ(gcm->getGcmServerPath("/register"), "http://game.example:8800/register");
    world->_localMode = true;
    EXPECT_EQ(gcm->getGcmServerPath("/register"), "http://127.0.0.1:8800/register");
    // World is shared, so the mode goes back to false for whichever test runs next.
    world->_localMode = false;
}

} // namespace
