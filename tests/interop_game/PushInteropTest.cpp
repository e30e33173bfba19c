/*
 * Sends a challenge from one player to another and checks that it arrives in the running game as a
 * push event. The plugin is registered and published through the platform services before
 * GcmHelper connects to it. The challenged player signs in with the registration id and opens the
 * stream, then the challenger signs in and posts the challenge with a hashed nonce. The fields
 * GcmHelper took from the push are compared with what was sent.
 */
#include "DevServerFixture.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/plugin/PluginManager.h"
#include "platform/push/DesktopPushPlugin.h"
#include "services/GcmHelper.h"

#include <rapidjson/document.h>
#include <xxhash.h>

namespace {

// Gives "" for text that does not parse, for a missing key and for a value that is not a string:
// {"gameId":5} yields "". HasMember() has to come first, since RapidJSON asserts when operator[]
// misses a key.
std::string member(const std::string& json, const char* key) {
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    return doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "";
}

std::string nonceBody(const std::string& nonce) {
    const auto hash = XXH32(nonce.data(), nonce.size(), platform::Settings::current().nonceSeed);
    return "{\"nonce\":\"" + std::to_string(hash) + "\"}";
}

class PushInteropTest : public DevServerFixture {
protected:
    // The services hold a bare pointer to a member of this fixture, so it is cleared before the
    // plugin is unloaded and the fixture goes away.
    void TearDown() override {
        platform::services().plugins = nullptr;
        plugins.unloadPlugin("PushNotification");
        DevServerFixture::TearDown();
    }
    platform::PluginManager plugins;
};

TEST_F(PushInteropTest, ALiveChallengeReachesTheRunningGame) {
    // The plugin hands its callbacks to this function, which queues them for the director's main
    // thread; they run while pumpUntil() advances the game.
    auto plugin =
        std::make_unique<platform::DesktopPushPlugin>(pushBase(), [](std::function<void()> f) {
            engine::Director::getInstance()->performInMainThread(std::move(f));
        });
    // Taken before the move, because `plugin` gives up its ownership in the next line.
    platform::DesktopPushPlugin* push = plugin.get();
    plugins.registerPlugin("PushNotification", std::move(plugin));
    platform::services().plugins = &plugins;
    ASSERT_TRUE(GcmHelper::connectNativeCallback());

    GcmHelper* gcm = GcmHelper::getInstance();
    const std::string regid = gcm->getRegistrationId();
    ASSERT_EQ(regid.size(), 32u);

    // The challenged player signs in with this registration before its stream is open; the
    // challenger without one.
    const std::string guestToken = devLogin("100003", "user_friends");
    auto login = request(
        mainBase() + "/api/login/user/100003/token/" + guestToken + "/regid/" + regid, "POST");
    ASSERT_EQ(login.statusCode, 200) << login.body;
    push->setAccessToken(guestToken);
    push->start();
    const std::string hostToken = devLogin("100001", "user_friends");
    login =
        request(mainBase() + "/api/login/user/100001/token/" + hostToken + "/regid/null", "POST");
    ASSERT_EQ(login.statusCode, 200) << login.body;
    // `login` now holds the challenger's reply, so this nonce belongs to 100001, the player who
    // posts the challenge.
    const std::string nonce = member(login.body, "nonce");

    int events = 0;
    gcm->addGcmListener([&](engine::EventCustom*) { ++events; });
    // Give the event stream a moment to open before the push is sent.
    pumpUntil([] { return false; }, 0.5);
    const auto challenge = request(
        mainBase() +
            "/api/game/topic/Tata%20Surya/player/100001/name/Budi%20S./opponent/100003/challenge",
        "POST", nonceBody(nonce));
    ASSERT_EQ(challenge.statusCode, 200) << challenge.body;
    const std::string gameId = member(challenge.body, "gameId");

    ASSERT_TRUE(pumpUntil([&] { return events > 0; })) << "no notif_got_gcm";
    EXPECT_EQ(events, 1);
    EXPECT_EQ(gcm->_pushGameId, gameId);
    // The topic went out as "Tata%20Surya" in the path and must come back with a plain blank.
    EXPECT_EQ(gcm->_pushTopicName, "Tata Surya");
    EXPECT_EQ(gcm->_pushOpponentId, "100001");
    EXPECT_EQ(gcm->_pushGameMode, 2);
}

} // namespace
