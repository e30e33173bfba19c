/*
 * Plays the opening of a match against a bot through the game's own realtime channel. The test
 * signs in, creates the challenge over REST and puts the game id and side into World, which the
 * channel and the start message then use. Custom events dispatched by the game are collected in a
 * list, and the test pumps frames until the expected names appear there. The whole run is repeated
 * for each message format.
 */
#include "DevServerFixture.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"

#include <rapidjson/document.h>
#include <xxhash.h>

#include <algorithm>

namespace {

std::string member(const std::string& json, const char* key) {
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    return doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString() : "";
}

// A live match against a bot, played by the game's realtime channel over the real client, with
// the server sending its messages as objects and as JSON text.
class RealtimeInteropTest : public DevServerFixture,
                            public ::testing::WithParamInterface<const char*> {
protected:
    // The server is started with the suite's parameter, "object" or "string", as its message
    // format.
    std::string messageFormat() const override { return GetParam(); }

    void SetUp() override {
        DevServerFixture::SetUp();
        platform::services().connectSocket = realSocketConnector();
        for (const char* name :
             {"show_opponent_face", "load_image_from_server", "matchup_start_countdown"}) {
            // Listening starts before the test body, so an event fired early in the handshake is
            // not missed. The captured name points to a string literal and stays valid.
            engine::Director::getInstance()->getEventDispatcher()->addCustomEventListener(
                name, [this, name](engine::EventCustom*) { events.push_back(name); });
        }
    }
    // After the disconnect one frame runs, so work already queued for the main thread can finish
    // before HttpHelper is destroyed and the server goes down.
    void TearDown() override {
        SocketIOHelper::getInstance()->disconnect();
        engine::Director::getInstance()->advance(1.0 / 60);
        HttpHelper::getInstance()->destroy();
        DevServerFixture::TearDown();
    }
    // True once the event has fired at any time since SetUp(); the list is not cleared between
    // steps.
    bool saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::vector<std::string> events;
};

TEST_P(RealtimeInteropTest, HandshakeQuestionsAndStartAgainstABot) {
    // The channel's handshake shows the Facebook login's token: sign in as the game does.
    useGameClients("100001");
    ASSERT_TRUE(loginGamePlayer("100001"));
    // The challenge bypasses HttpHelper, so the test takes the nonce the helper holds after the
    // login and hashes it itself.
    const std::string nonce = HttpHelper::getInstance()->_nonceSource;
    const auto hash = XXH32(nonce.data(), nonce.size(), platform::Settings::current().nonceSeed);
    const auto challenge = request(mainBase() + "/api/game/topic/Tata%20Surya/player/100001/name/"
                                                "Budi%20S./opponent/900001/challenge",
                                   "POST", "{\"nonce\":\"" + std::to_string(hash) + "\"}");
    ASSERT_EQ(challenge.statusCode, 200) << challenge.body;

    World* world = World::getInstance();
    world->_gameId = member(challenge.body, "gameId");
    world->_isSideA = member(challenge.body, "side") == "a";
    // Emptied so that the later check for "900001" proves the id came in through the channel.
    world->_opponentId.clear();
    ASSERT_FALSE(world->_gameId.empty());

    SocketIOHelper* channel = SocketIOHelper::getInstance();
    channel->init(mainBase() + "/" + world->_gameId);
    // Either event will do: which one comes depends on how the opponent's picture is obtained.
    ASSERT_TRUE(pumpUntil([&] {
        return saw("show_opponent_face") || saw("load_image_from_server");
    })) << "no questions; waiting for \""
        << channel->_expectedAction << "\"";
    EXPECT_EQ(world->_opponentId, "900001");
    EXPECT_TRUE(world->_isRealtime);
    EXPECT_GE(world->_questions.size(), 6u);
    EXPECT_EQ(channel->_expectedAction, "");

    // The raw strings join into one object: for side "a" and game "g1" it reads
    // {"userId":"100001","side":"a","gameId":"g1"}.
    channel->sendEventMessage("startGame", R"({"userId":"100001","side":")" +
                                               world->getPlayerSide() + R"(","gameId":")" +
                                               world->_gameId + R"("})");
    ASSERT_TRUE(pumpUntil([&] { return saw("matchup_start_countdown"); }, 20.0));
}

INSTANTIATE_TEST_SUITE_P(MessageFormats, RealtimeInteropTest,
                         ::testing::Values("object", "string"));

} // namespace
