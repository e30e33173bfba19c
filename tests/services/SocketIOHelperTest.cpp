/*
 * Drives the socket helper through a fake channel, with the test playing the server. SetUp fills
 * World and swaps the platform's connect function, so init() hands the test a fake client on which
 * it raises events and delivers messages. Results are read from what the client recorded, from the
 * helper's expected action, from World, and from the dispatcher events gathered in `events`. A
 * message is normally taken only when its action is the expected one, while sync_jawaban and
 * opponent_left get through regardless. Helper and World are shared instances, so tests set the
 * expectation they depend on.
 */
#include "services/SocketIOHelper.h"
#include "core/Base64.h"
#include "core/Tools.h"
#include "core/World.h"
#include "engine/2d/Scene.h"
#include "engine/events/EventDispatcher.h"
#include "match/ConnectionTimeoutScene.h"
#include "platform/Services.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeSocketIOClient.h"
#include "support/ScreenTest.h"

#include <gtest/gtest.h>

namespace {

// Builds the `soal` value of a load_game_data message: the JSON is compressed, then base64 encoded
// so that the binary result can sit inside a JSON string. The size is passed explicitly because
// compressed bytes may include zeros.
std::string packed(const std::string& json) {
    const std::string z = Tools::getInstance()->compress_string(json, 6);
    return base64_encode(reinterpret_cast<const unsigned char*>(z.data()),
                         static_cast<unsigned>(z.size()));
}

class SocketIOHelperTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The player's id and token must be in place before init() below, because the handshake
        // sent while connecting carries both.
        world->_userId = "1001";
        world->_gameId = "g-1";
        world->_isSideA = true;
        // A leftover value, so a test can tell an id that was cleared from one that was never
        // written.
        world->_opponentId = "stale";
        facebook.token = "EAAD-token";
        platform::services().facebook = &facebook;
        platform::services().connectSocket = [this](const std::string& url,
                                                    platform::SocketIODelegate* delegate,
                                                    const std::map<std::string, std::string>& a) {
            urls.push_back(url);
            auth = a;
            auto client = std::make_unique<FakeSocketIOClient>(delegate);
            // The caller gets ownership and the fixture keeps only a raw pointer to the newest
            // client. A second init() overwrites it, so a test that still needs the earlier client
            // must save the pointer first.
            fake = client.get();
            return client;
        };
        for (const char* name :
             {"show_opponent_face", "load_image_from_server", "matchup_start_countdown",
              "sync_jawaban", "continue_game", "game_saved", "opponent_left"}) {
            // `name` is captured by value: it points at a string literal, which outlives the loop
            // and the listener.
            director->getEventDispatcher()->addCustomEventListener(
                name, [this, name](engine::EventCustom*) { events.push_back(name); });
        }
        // Comes last because it connects at once, through the factory installed above, and thereby
        // sets `fake`.
        helper->init("http://127.0.0.1:3000/g-1");
    }
    void TearDown() override {
        // Closes the channel while the fixture's members still exist, since the helper outlives
        // each test.
        helper->disconnect();
        platform::services().connectSocket = nullptr;
        platform::services().facebook = nullptr;
        ScreenTest::TearDown();
    }

    World* world = World::getInstance();
    SocketIOHelper* helper = SocketIOHelper::getInstance();
    FakeSocketIOClient* fake = nullptr;
    FakeFacebookBridge facebook;
    std::vector<std::string> urls;
    std::map<std::string, std::string> auth;
    std::vector<std::string> events;
};

TEST_F(SocketIOHelperTest, HandshakeJoinsOnceAndConfirms) {
    ASSERT_EQ(urls, std::vector<std::string>{"http://127.0.0.1:3000/g-1"});
    // The handshake names the player and his Facebook token, which the server checks.
    EXPECT_EQ(auth,
              (std::map<std::string, std::string>{{"token", "EAAD-token"}, {"userId", "1001"}}));
    // The second connect must not send another joinGame, so the count stays at 1. Side "a" in the
    // payload comes from _isSideA being true.
    fake->raise("connect");
    fake->raise("connect");
    ASSERT_EQ(fake->count("joinGame"), 1);
    EXPECT_EQ(fake->emitted[0].second, R"({"userId":"1001","side":"a","gameId":"g-1"})");
    EXPECT_EQ(helper->_expectedAction, "confirm_start_game");

    // The order matters here: the acknowledgement goes out before the confirmStartGame reply, and
    // the expectation then moves on to load_game_data.
    fake->message(R"({"action":"confirm_start_game"})");
    EXPECT_EQ(fake->emitted[1], (std::pair<std::string, std::string>{
                                    "confirmAck", R"({"action":"confirm_start_game"})"}));
    EXPECT_EQ(fake->emitted[2].first, "confirmStartGame");
    EXPECT_EQ(helper->_expectedAction, "load_game_data");
}

TEST_F(SocketIOHelperTest, AcceptanceRules) {
    fake->raise("connect");
    fake->message(R"({"action":"confirm_start_game"})");
    // Drops the join and the first acknowledgement, so the confirmAck counts below start from
    // zero.
    fake->emitted.clear();

    fake->message(R"({"action":"start_game"})");
    EXPECT_TRUE(fake->emitted.empty()) << "not the expected action: dropped, not acknowledged";
    EXPECT_TRUE(events.empty());

    // Taken although load_game_data is expected. It brings the confirmAck count to 1 and leaves
    // the expectation alone, so an answer arriving early does not disturb the game's sequence.
    fake->message(R"({"action":"sync_jawaban","jawaban":"Jakarta","time":3.5,"isHost":true})");
    EXPECT_EQ(events, std::vector<std::string>{"sync_jawaban"});
    EXPECT_EQ(world->_opponentLastAnswer, "Jakarta");
    EXPECT_FLOAT_EQ(world->_opponentLastTime, 3.5f);
    EXPECT_TRUE(world->_opponentIsHost);
    EXPECT_EQ(helper->_expectedAction, "load_game_data") << "sync_jawaban keeps the expectation";
    EXPECT_EQ(fake->count("confirmAck"), 1);

    // The previous message left _opponentIsHost true, so false here shows that the string "true"
    // overwrites the flag instead of being skipped.
    fake->message(R"({"action":"sync_jawaban","jawaban":"Medan","time":2,"isHost":"true"})");
    EXPECT_FALSE(world->_opponentIsHost) << "only the literal true";

    // Neither text is a JSON object: the first does not parse, the second is a JSON string that
    // merely contains an object and is not unwrapped. The count stays at the 2 reached by the two
    // answers.
    fake->message("{not json");
    fake->message(R"("{\"action\":\"start_game\"}")");
    EXPECT_EQ(fake->count("confirmAck"), 2);

    // With no expectation a message without an action passes the check, but there is no action
    // name to acknowledge.
    helper->clearExpectingAction();
    fake->message(R"({"note":"no action"})");
    EXPECT_EQ(fake->count("confirmAck"), 2) << "accepted silently: no acknowledgement";
}

TEST_F(SocketIOHelperTest, LoadGameDataFillsTheQuestionSet) {
    helper->expectActionFromServer("load_game_data");
    const std::string questions =
        R"([{"_id":"q1","text":"?","img":"","answers":[{"_id":"a","text":"A","correct":true}]}])";
    // The player is side a, so the opponent's id is read from "id-b". Only "id-a" is present,
    // which turns "stale" into an empty id. The question's empty img leads straight to
    // show_opponent_face.
    fake->message(R"({"action":"load_game_data","id-a":"1001","topic":"Sejarah","soal":")" +
                  packed(questions) + R"("})");
    EXPECT_EQ(world->_opponentId, "") << "the opponent's id member is missing";
    EXPECT_EQ(world->_topicName, "Sejarah");
    EXPECT_TRUE(world->_isRealtime);
    ASSERT_EQ(world->_questions.size(), 1u);
    EXPECT_EQ(events, std::vector<std::string>{"show_opponent_face"});

    // Expects the action again so that the second message is accepted too. Its question has an
    // img, so the image is requested from the server before anything else is announced.
    helper->expectActionFromServer("load_game_data");
    fake->message(R"({"action":"load_game_data","id-b":"2002","soal":")" +
                  packed(R"([{"_id":"q2","img":"peta.png"}])") + R"("})");
    EXPECT_EQ(world->_opponentId, "2002");
    EXPECT_EQ(events.back(), "load_image_from_server");
}

TEST_F(SocketIOHelperTest, DamagedQuestionPayloadIsDroppedAndAskedAgain) {
    helper->expectActionFromServer("load_game_data");
    // Comparing with the size beforehand means the check does not need the question set to start
    // empty.
    const std::size_t questions = world->_questions.size();
    fake->message(R"({"action":"load_game_data","id-b":"2002","soal":"%%%broken"})");
    EXPECT_EQ(fake->count("confirmAck"), 0);
    EXPECT_EQ(helper->_expectedAction, "load_game_data");
    EXPECT_EQ(world->_questions.size(), questions);
    EXPECT_TRUE(events.empty());
}

TEST_F(SocketIOHelperTest, GameSavedReadsScoreXpAndTitles) {
    helper->expectActionFromServer("game_saved");
    world->_userPangkat = "lama";
    // Side a's XP goes to the player, converted from the text "729" to a number. player_a_pangkat
    // is left out, and unlike a missing opponent id, a missing title keeps the old value, here
    // "lama".
    fake->message(R"({"action":"game_saved","h2hScore":"3 - 1","total_xp_a":"729",
                     "total_xp_b":"12","player_b_pangkat":"Pelajar"})");
    EXPECT_EQ(world->_headToHeadScore, "3 - 1");
    EXPECT_EQ(world->_totalXp, 729);
    EXPECT_EQ(world->_userPangkat, "lama");
    EXPECT_EQ(world->_opponentPangkat, "Pelajar");
    EXPECT_EQ(events, std::vector<std::string>{"game_saved"});
}

TEST_F(SocketIOHelperTest, ReconnectAsksForEverythingOnce) {
    helper->expectActionFromServer("continue_game");
    // A reconnect asks for "all" unsent messages, whereas the periodic refetch names just the
    // expected action. The expectation survives, so the resent message can still be matched.
    fake->raise("reconnect");
    EXPECT_EQ(fake->count("fetchUnsentMsg"), 1);
    EXPECT_EQ(fake->emitted.back().second, R"({"action":"all"})");
    EXPECT_EQ(helper->_expectedAction, "continue_game");
}

TEST_F(SocketIOHelperTest, RefetchesThenGivesUpAt240Seconds) {
    helper->expectActionFromServer("continue_game");
    // 119 requests fit one every two seconds, at 2, 4 and so on up to 238. The next would fall at
    // 240, where the helper gives up instead.
    director->advance(239.9);
    EXPECT_EQ(fake->count("fetchUnsentMsg"), 119);
    EXPECT_EQ(fake->emitted.back().second, R"({"action":"continue_game"})");
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    director->advance(0.2);
    EXPECT_EQ(director->getSceneStackSize(), 2u) << "the opponent-left screen is pushed";
    // Ten more seconds would allow five further requests. The unchanged count shows that giving up
    // also stops the refetching, though the expectation itself remains.
    director->advance(10.0);
    EXPECT_EQ(fake->count("fetchUnsentMsg"), 119);
    EXPECT_EQ(helper->_expectedAction, "continue_game");
}

TEST_F(SocketIOHelperTest, ANewChannelClosesTheOldOne) {
    // init() below replaces `fake`, so the first client is saved here. Its pointer may be used
    // only until the frame further down runs.
    FakeSocketIOClient* old = fake;
    fake->raise("connect");
    helper->init("http://127.0.0.1:3000/g-2");
    EXPECT_TRUE(old->disconnected);
    EXPECT_FALSE(helper->_joined);
    EXPECT_EQ(helper->_client, fake);
    EXPECT_NE(fake, old);
    director->advance(1.0 / 60); // the old client is destroyed after the frame
    fake->raise("connect");
    EXPECT_EQ(fake->count("joinGame"), 1) << "the new channel joins again";
}

TEST_F(SocketIOHelperTest, SendingWithoutAChannelStillSetsTheExpectation) {
    helper->disconnect();
    // The helper has let go of the client by now, but the object can still be read because no
    // frame has run since.
    EXPECT_TRUE(fake->disconnected);
    helper->sendEventMessage("startGame", "{}");
    EXPECT_EQ(helper->_expectedAction, "start_game");
    // Must be harmless with no client to send through.
    helper->sendMessage(R"({"action":"sync_jawaban"})");
    EXPECT_EQ(helper->_client, nullptr);
}

// The development server names the round of a relayed answer and of a settlement; a message
// without one reads as -1.
TEST_F(SocketIOHelperTest, TheRoundOfAnAnswerAndOfASettlementIsKept) {
    fake->message(
        R"({"action":"sync_jawaban","jawaban":"Jakarta","time":3.5,"isHost":true,"round":2})");
    EXPECT_EQ(helper->_lastAnswerRound, 2);
    // The same answer without a round must replace the 2 with -1, so a round from an earlier
    // message is not mistaken for the current one.
    fake->message(R"({"action":"sync_jawaban","jawaban":"Jakarta","time":3.5,"isHost":true})");
    EXPECT_EQ(helper->_lastAnswerRound, -1);
    fake->message(R"({"action":"sync_jawaban","jawaban":"J","time":1,"isHost":true,"round":"2"})");
    EXPECT_EQ(helper->_lastAnswerRound, -1) << "only a whole number";
    helper->expectActionFromServer("continue_game");
    fake->message(R"({"action":"continue_game","round":4})");
    EXPECT_EQ(helper->_lastContinueRound, 4);
    // Expected again so that the second continue_game is accepted and can overwrite the 4.
    helper->expectActionFromServer("continue_game");
    fake->message(R"({"action":"continue_game"})");
    EXPECT_EQ(helper->_lastContinueRound, -1);
}

// The server ended the match because the opponent's channel was gone too long: taken whatever
// is expected, acknowledged, the result kept and the opponent-left screen shown once.
TEST_F(SocketIOHelperTest, OpponentLeftIsTakenWhateverIsExpectedAndShowsTheScreenOnce) {
    helper->expectActionFromServer("continue_game");
    const std::string left =
        R"({"action":"opponent_left","h2hScore":"2-1","total_xp_a":"480",)"
        R"("total_xp_b":"35","player_a_pangkat":"Cendekia","player_b_pangkat":"Pemula"})";
    fake->message(left);
    EXPECT_EQ(events, std::vector<std::string>{"opponent_left"});
    EXPECT_EQ(fake->count("confirmAck"), 1);
    EXPECT_EQ(fake->emitted.back().second, R"({"action":"opponent_left"})");
    EXPECT_EQ(helper->_expectedAction, "") << "nothing more to wait for";
    EXPECT_EQ(world->_totalXp, 480);
    EXPECT_EQ(world->_headToHeadScore, "2-1");
    // Repeated before a frame has run, when the screen from the first message may not be showing
    // yet. It must still not push a second one.
    fake->message(left);
    frame();
    EXPECT_NE(support::findNode<ConnectionTimeoutScene>(), nullptr);
    EXPECT_EQ(director->getSceneStackSize(), 2u) << "one opponent-left screen";
    // Repeated once more with the screen already running; the stack stays at the game's scene plus
    // this one.
    fake->message(left);
    frame();
    EXPECT_EQ(director->getSceneStackSize(), 2u);
}

} // namespace
