/*
 * Drives the match set-up screen with faked HTTP, Facebook and socket traffic and checks the
 * requests, texts, panels and shared world state that result. A test fills in world, opens the
 * screen in a mode, and then answers as the servers would: the challenge or saved game first, the
 * opponent's profile and the channel handshake or start request after it. Mode 3 sends a
 * challenge, mode 2 joins the game whose id is already in world, and mode 1 plays against stored
 * answers. A set-up that succeeds goes on to the Play route; refusals, cancels and unusable data
 * lead to the main menu. Steps that depend on time are reached by advancing the clock, so the
 * order of replies and advances matters.
 */
#include "match/MatchupState.h"

#include "MatchScreenTest.h"
#include "engine/ui/WidgetLookup.h"
#include "match/ConnectionTimeoutScene.h"

#include <gtest/gtest.h>

namespace {

using matchtest::packed;
using matchtest::questionSet;
using navigation::Route;

class MatchupStateTest : public matchtest::MatchScreenTest {
protected:
    // The base set-up comes first because it provides the world and the fakes. Play is then
    // probed, as the tests ask shows(Route::Play) to learn that the set-up has finished.
    void SetUp() override {
        MatchScreenTest::SetUp();
        probe(Route::Play);
    }

    // The mode goes into world before the route is replaced, because the new screen chooses its
    // flow by it. The frame lets the replacement happen, so that the search finds the new screen.
    // The pointer is good for as long as that screen lives, and is null when no such screen is
    // found.
    MatchupState* open(int mode) {
        world->_gameMode = mode;
        navigation::replace(Route::Matchup);
        frame();
        return support::findNode<MatchupState>();
    }
    // The Facebook read of the opponent, answered with a profile without pictures.
    void answerOpponentProfile() {
        // Matches by path, so world must already hold the final opponent id: with id 2002 the read
        // of "/2002" is answered. Returning right after the answer also keeps the loop from going
        // on over a container that the answer may have changed.
        for (auto& [id, pending] : facebook.pending) {
            if (pending.path == "/" + world->_opponentId) {
                facebook.answer(id, 0, R"({"first_name":"Siti","last_name":"Aminah"})");
                return;
            }
        }
        ADD_FAILURE() << "no Facebook read of the opponent";
    }
    // Plays the server's side of the channel up to the questions.
    void handshake(const std::string& questions) {
        // A failed ASSERT here leaves this helper but not the calling test, which goes on with its
        // next line. A caller must therefore have got the screen as far as opening a channel
        // first.
        ASSERT_NE(channel, nullptr);
        channel->raise("connect");
        channel->message(R"({"action":"confirm_start_game"})");
        // The ids are those of the default player and opponent. The questions travel as one packed
        // string inside the JSON, not as nested JSON.
        channel->message(R"({"action":"load_game_data","id-a":"1001","id-b":"2002",)"
                         R"("topic":"Tata Surya","soal":")" +
                         packed(questions) + R"("})");
        frame();
    }
    // A panel can stay in the tree while it is faded out, so finding it is not enough: it must be
    // found, be shown, and have an opacity above zero on screen.
    bool panelShown(const char* name) {
        engine::Node* panel = support::findWidget(name);
        return panel && support::isShown(panel) && panel->getDisplayedOpacity() > 0;
    }
};

TEST_F(MatchupStateTest, LiveChallengeJoinsCountsDownAndOpensThePlayScreen) {
    ASSERT_NE(open(3), nullptr);
    auto challenge = sentTo("/challenge");
    ASSERT_NE(challenge, nullptr);
    // Spaces become underscores in the path: the topic "Tata Surya" is sent as Tata_Surya and the
    // name "Budi S." as Budi_S., while the label on the screen keeps the space.
    EXPECT_EQ(challenge->url, world->getServerAddress("/api/game/topic/Tata_Surya/player/1001/"
                                                      "name/Budi_S./opponent/2002/challenge"));
    EXPECT_EQ(textOf("player_info_1/nama"), "Budi S.");
    // waitForOpponent decides between the two kinds of game: true makes it live and opens a
    // channel for the game id, false starts the asynchronous game over HTTP, as the next test
    // shows.
    reply("/challenge", R"({"gameId":"1017","side":"a","waitForOpponent":true,)"
                        R"("pangkatLawan":"Cendekia"})");
    EXPECT_EQ(world->_gameId, "1017");
    EXPECT_TRUE(world->_isSideA);
    EXPECT_TRUE(world->_isRealtime);
    ASSERT_EQ(channelUrls, std::vector<std::string>{world->getServerAddress("/1017?game=1017")});

    // The profile is answered before the questions arrive, so nothing is missing when the
    // handshake ends and startGame goes out without further waiting.
    answerOpponentProfile();
    handshake(questionSet(6));
    EXPECT_EQ(channel->count("confirmStartGame"), 1);
    ASSERT_EQ(channel->count("startGame"), 1) << "the opponent's data is complete";
    EXPECT_EQ(channel->emitted.back().second, R"({"userId":"1001","side":"a","gameId":"1017"})");
    // The profile's "Siti" and "Aminah" are shortened to the first name and an initial. The rank
    // below comes from the challenge reply, not from Facebook.
    EXPECT_EQ(textOf("player_info_2/nama"), "Siti A.");
    EXPECT_EQ(textOf("player_info_2/pangkat"), "Cendekia");

    channel->message(R"({"action":"start_game"})");
    // The countdown belongs to the server's start_game, not to the client's own startGame. The
    // node is looked up afresh on each pass because the screen may be replaced while time
    // advances.
    ASSERT_TRUE(support::advanceUntil(
        [&] {
            return support::findNode<MatchupState>() &&
                   support::findNode<MatchupState>()->isCountdownRunning();
        },
        2.0));
    // Records the timer's text when it differs from the last one recorded, so a number that stays
    // for many frames counts once and the result is exactly 3, 2, 1.
    std::vector<std::string> shown;
    ASSERT_TRUE(support::advanceUntil(
        [&] {
            // The label can be read while the screen is still there; once Play has taken over
            // there is no timer to look up.
            if (support::findNode<MatchupState>()) {
                const std::string t = textOf("get_ready/timer");
                if (shown.empty() || shown.back() != t) {
                    shown.push_back(t);
                }
            }
            return shows(Route::Play);
        },
        4.0));
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1"}));
}

TEST_F(MatchupStateTest, ChallengeWithoutSideAndNotLiveStartsTheAsynchronousGameAtOnce) {
    // Starts from the wrong value on purpose: the reply names no side, so the later check proves
    // that the challenger is made side A and does not just keep an old setting.
    world->_isSideA = false;
    open(3);
    reply("/challenge", R"({"gameId":"1018","waitForOpponent":false})");
    EXPECT_TRUE(world->_isSideA);
    EXPECT_EQ(world->_gameChannel, "/1018");
    // A game that is not live opens no channel; the questions come in the answer to /start
    // instead.
    EXPECT_TRUE(channelUrls.empty());
    auto start = sentTo("/start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->url, world->getServerAddress("/api/nonrealtime/game/1018/topic/Tata_Surya/"
                                                  "host_id/1001/opponent/2002/start"));
    answerOpponentProfile();
    reply("/start", R"({"soal":")" + packed(questionSet(6)) + R"("})");
    EXPECT_FALSE(world->_isRealtime);
    EXPECT_EQ(world->_questions.size(), 6u);
    EXPECT_TRUE(support::advanceUntil([&] { return shows(Route::Play); }, 6.0));
}

TEST_F(MatchupStateTest, TheFixedTestPlayersAreAlwaysPaired) {
    // For user "b" the chosen opponent is overridden by "a", both in the start address and in
    // world, so "someone" must not survive the challenge.
    world->_userId = "b";
    world->_opponentId = "someone";
    open(3);
    reply("/challenge", R"({"gameId":"1019","waitForOpponent":false})");
    ASSERT_NE(sentTo("/opponent/a/start"), nullptr);
    EXPECT_EQ(world->_opponentId, "a");
}

// Every refusal and every reply the next step cannot use leads back to the main menu with the
// panels hidden.
TEST_F(MatchupStateTest, RefusalsAndUnusableRepliesGoBackToTheMainMenu) {
    // One reply that must end the set-up: the mode to open, the request it answers, and the body.
    // The bodies cover refusals, a missing or non-decimal game id, text that is not JSON, and
    // replies without usable questions or stored data.
    struct Case {
        int mode;
        const char* step;
        std::string body;
    };
    const std::vector<Case> cases = {
        {3, "/challenge", R"({"error":"unknown opponent"})"},
        {3, "/challenge", R"({"side":"a","waitForOpponent":true})"},
        {3, "/challenge", R"({"gameId":"../1","waitForOpponent":true})"},
        {3, "/challenge", "not json"},
        {3, "/start", R"({"error":"game can no longer start"})"},
        {3, "/start", R"({"soal":"!!not base64 zlib!!"})"},
        {3, "/start", R"({"nonce":"1"})"},
        {1, "/saved", R"({"error":"host has not saved"})"},
        {1, "/saved", R"({"pangkatLawan":"Pakar"})"},
        {1, "/saved", R"({"data":"AAAA"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + c.body);
        // Set again for each case, because the earlier ones change world. Mode 1 needs an id
        // before it opens, since the id is part of the address of the saved game.
        world->_gameId = "1020";
        open(c.mode);
        // The start request exists after a challenge that is not live, so that challenge has to be
        // answered before the reply under test can be given.
        if (std::string(c.step) == "/start") {
            reply("/challenge", R"({"gameId":"1020","waitForOpponent":false})");
        }
        // Bodies with an error get status 409 and the others 200, so that a reply is also refused
        // for its content when the status says success.
        reply(c.step, c.body, c.body.find("error") != std::string::npos ? 409 : 200);
        frame();
        EXPECT_TRUE(shows(Route::MainMenu));
        EXPECT_EQ(SocketIOHelper::getInstance()->_client, nullptr);
    }
}

TEST_F(MatchupStateTest, AChallengeByPushNeedsADecimalGameId) {
    // The id becomes part of the channel's address, where slashes and dots would change the path.
    // Such an id must open no channel at all; the plain number in the second half does.
    world->_gameId = "1/../../admin";
    open(2);
    frame();
    EXPECT_TRUE(channelUrls.empty());
    EXPECT_TRUE(shows(Route::MainMenu));

    world->_gameId = "1021";
    open(2);
    EXPECT_EQ(channelUrls, std::vector<std::string>{world->getServerAddress("/1021?game=1021")});
    // The one who joins by push is the guest and therefore side B.
    EXPECT_FALSE(world->_isSideA);
}

TEST_F(MatchupStateTest, StoredGameLoadsTheHostsAnswersAndNeverOffersPlayNow) {
    world->_gameId = "1022";
    open(1);
    // The lists run in parallel: position 1 holds null for both answer and time, which is a
    // question the host did not answer. It is read as "-" with time 0, so the later positions keep
    // their place.
    const std::string stored = R"({"soal":)" + questionSet(6) +
                               R"(,"questionIds":["q5","q4","q3","q2","q1","q0"],)"
                               R"("dataJawabanHost":["q5-0",null,"q3-2","q2-0","q1-1","q0-0"],)"
                               R"("dataWaktuHost":[2.5,null,3,4.25,9,1]})";
    answerOpponentProfile();
    // The whole object is wrapped in an extra pair of quotes without escaping the inner ones, so
    // the body is not valid JSON as it stands. The screen must still read it; the other saved
    // replies in these tests come without the wrapping.
    reply("/api/game/1022/player/1001/saved", "\"" + std::string(R"({"data":")") + packed(stored) +
                                                  R"(","pangkatLawan":"Pakar"})" + "\"");
    EXPECT_FALSE(world->_isSideA);
    EXPECT_FALSE(world->_isRealtime);
    EXPECT_EQ(world->_opponentPangkat, "Pakar");
    EXPECT_EQ(world->_questionIds.front(), "q5");
    EXPECT_EQ(world->_opponentAnswers,
              (std::vector<std::string>{"q5-0", "-", "q3-2", "q2-0", "q1-1", "q0-0"}));
    EXPECT_FLOAT_EQ(world->_opponentTimes[0], 2.5f);
    EXPECT_FLOAT_EQ(world->_opponentTimes[1], 0.0f);
    // The opponent's answers are already stored, so there is nobody to wait for and no reason to
    // offer play-now.
    advance(5.2);
    EXPECT_FALSE(panelShown("panel_langsung_main"));
    EXPECT_TRUE(support::advanceUntil([&] { return shows(Route::Play); }, 8.0));
}

TEST_F(MatchupStateTest, QuestionPicturesAreAwaitedBeforeTheStart) {
    world->_gameId = "1023";
    open(1);
    answerOpponentProfile();
    const std::string stored = R"({"soal":)" + questionSet(6, "planet.jpg") +
                               R"(,"questionIds":["q0","q1","q2","q3","q4","q5"],)"
                               R"("dataJawabanHost":[],"dataWaktuHost":[]})";
    reply("/saved", R"({"data":")" + packed(stored) + R"("})");
    MatchupState* screen = support::findNode<MatchupState>();
    ASSERT_NE(screen, nullptr);
    // The picture counts as awaited as soon as the saved game has been read, before its request is
    // answered.
    EXPECT_EQ(screen->imagesTotal(), 1u);
    auto picture = sentTo("gambar_soal/planet.jpg");
    ASSERT_NE(picture, nullptr);
    // Profile and questions are complete by now, so after six seconds the unanswered picture is
    // what still holds the countdown back.
    advance(6.0);
    EXPECT_FALSE(screen->isCountdownRunning()) << "the picture is still awaited";
    http.answer(picture, 404);
    // A picture that finally fails still reports, after its retries.
    for (int i = 0; i < 3 && !screen->isCountdownRunning(); ++i) {
        frame();
        // A retry is a new request object. Comparing it with the last one answered keeps the loop
        // from answering the same request twice; it ends when the countdown runs or after three
        // rounds.
        if (auto again = sentTo("gambar_soal/planet.jpg"); again && again != picture) {
            picture = again;
            http.answer(picture, 404);
        }
    }
    EXPECT_TRUE(support::advanceUntil([&] { return shows(Route::Play); }, 8.0));
}

TEST_F(MatchupStateTest, PlayNowIsOfferedToTheHostOnceAndTurnsTheGameAsynchronous) {
    open(3);
    reply("/challenge", R"({"gameId":"1024","side":"a","waitForOpponent":true})");
    // Adds up the wait before the offer's delay can begin, the delay itself, and 1.2 seconds for
    // the panel to slide in.
    advance(5.0 + MatchupState::PLAY_NOW_DELAY + 1.2);
    ASSERT_TRUE(panelShown("panel_langsung_main"));
    // Taking the offer works in steps: the channel closes, the live game is cancelled on the
    // server, and the asynchronous start is requested once that cancel has been answered.
    ASSERT_TRUE(support::tap("panel_langsung_main/tantang_button"));
    EXPECT_EQ(SocketIOHelper::getInstance()->_client, nullptr) << "the channel is closed";
    auto cancel = sentTo("/api/game/cancel/topic/Tata_Surya/game/1024/player/1001");
    ASSERT_NE(cancel, nullptr);
    support::tap("panel_langsung_main/tantang_button");
    EXPECT_EQ(countSentTo("/cancel/"), 1) << "the offer works once";
    reply("/cancel/", R"({"success":true})");
    EXPECT_NE(sentTo("/api/nonrealtime/game/1024/"), nullptr);
}

TEST_F(MatchupStateTest, TheGuestOfALiveChallengeIsNeverOfferedPlayNow) {
    world->_gameId = "1025";
    open(2);
    // The same stretch of time after which the host in the test above does get the offer.
    advance(5.0 + MatchupState::PLAY_NOW_DELAY + 1.2);
    EXPECT_FALSE(panelShown("panel_langsung_main"));
}

TEST_F(MatchupStateTest, BackKeyCancelsTheGameOnTheServerEvenThoughTheScreenGoes) {
    open(3);
    reply("/challenge", R"({"gameId":"1026","side":"a","waitForOpponent":true})");
    support::pressBack();
    // The closed channel is destroyed by then: ask the helper, not the client.
    EXPECT_EQ(SocketIOHelper::getInstance()->_client, nullptr);
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
    auto cancel = sentTo("/cancel/");
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(http.wasCancelled(cancel)) << "the screen's destructor must not drop it";
    // The answer comes after the screen has gone, so handling it must not depend on the screen.
    // The player stays in the main menu.
    http.answer(cancel, 200, R"({"success":true})");
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
}

TEST_F(MatchupStateTest, TheBackControlActsAsTheBackKey) {
    open(3);
    reply("/challenge", R"({"gameId":"1026","side":"a","waitForOpponent":true})");
    ASSERT_TRUE(support::tap("back_button"));
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
    EXPECT_NE(sentTo("/cancel/"), nullptr) << "the game is cancelled as by the back key";
}

TEST_F(MatchupStateTest, ANewChallengeForgetsTheEarlierGameId) {
    // An id left over from an earlier game. Going back before the challenge is answered must not
    // cancel game 999, which this challenge has nothing to do with.
    world->_gameId = "999";
    open(3);
    support::pressBack();
    EXPECT_EQ(sentTo("/cancel/"), nullptr) << "no game of this challenge yet";
    EXPECT_TRUE(shows(Route::MainMenu));
}

TEST_F(MatchupStateTest, AnUnknownModeLeadsToTheMainMenu) {
    open(7);
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
    // A mode without a flow must leave before it asks the server for anything.
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(MatchupStateTest, LateFacebookAndServerRepliesNeverReachTheScreenThatWent) {
    open(3);
    // Held from before the screen goes, so that the cancelled request can still be answered
    // afterwards. The reply offers a live game, and an open channel would show that it had been
    // handled.
    auto challenge = sentTo("/challenge");
    support::pressBack();
    frame();
    EXPECT_TRUE(facebook.pending.empty()) << "leaving drops the Facebook callbacks";
    EXPECT_TRUE(http.wasCancelled(challenge));
    http.answer(challenge, 200, R"({"gameId":"1027","waitForOpponent":true})");
    frame();
    EXPECT_TRUE(channelUrls.empty());
}

TEST_F(MatchupStateTest, OpponentDataThatNeverCompletesIsShownAfterSixSeconds) {
    world->_gameId = "1028";
    // The questions arrive but the profile is never answered. Empty id, answer and time lists are
    // accepted too and do not stop the game.
    open(1);
    reply("/saved", R"({"data":")" +
                        packed(R"({"soal":)" + questionSet(6) +
                               R"(,"questionIds":[],"dataJawabanHost":[],"dataWaktuHost":[]})") +
                        R"("})");
    // Just short of the six seconds, so the countdown must not run yet. The next wait covers the
    // remaining half second and the countdown itself.
    advance(5.5);
    EXPECT_FALSE(support::findNode<MatchupState>()->isCountdownRunning());
    EXPECT_TRUE(support::advanceUntil([&] { return shows(Route::Play); }, 6.0));
}

} // namespace
namespace {

TEST_F(MatchupStateTest, BothPanelsSlideInToWhereTheLayoutPutsThem) {
    world->_gameId = "1029";
    open(1);
    answerOpponentProfile();
    reply("/saved", R"({"data":")" +
                        packed(R"({"soal":)" + questionSet(6) +
                               R"(,"questionIds":[],"dataJawabanHost":[],"dataWaktuHost":[]})") +
                        R"("})");
    // Long enough for the slide to end. The exact positions then show that the panels rest where
    // they belong and did not stop on the way or overshoot.
    advance(1.2);
    EXPECT_FLOAT_EQ(support::findWidget("player_info_1")->getPositionX(), 40.0f);
    EXPECT_FLOAT_EQ(support::findWidget("player_info_2")->getPositionX(), 40.0f);
}

} // namespace
namespace {

// The host of a live challenge waiting for a friend, fed the development server's own reply
// sequence: the questions come at once after the join, "start_game" only when the friend starts.
class FriendWaitTest : public MatchupStateTest {
protected:
    // Brings the host to the point where startGame has been sent and the friend's start is still
    // missing. The server's start_game is left to the test, so the screen keeps waiting when this
    // returns.
    MatchupState* challenge() {
        MatchupState* screen = open(3);
        reply("/challenge", R"({"gameId":"1030","side":"a","waitForOpponent":true})");
        answerOpponentProfile();
        handshake(questionSet(6));
        return screen;
    }
    // Counts the visible ones among the four panels and wants exactly one, the named one. If the
    // loading panel were still fading while the offer is up, the count would be 2 and the check
    // would fail.
    bool onlyShown(const char* name) {
        int shown = 0;
        for (const char* panel :
             {"panel_phone_loading", "panel_loading_soal", "panel_langsung_main", "get_ready"}) {
            shown += panelShown(panel);
        }
        return shown == 1 && panelShown(name);
    }
    bool timedOut() { return support::findNode<ConnectionTimeoutScene>() != nullptr; }
};

TEST_F(FriendWaitTest, TheHostSeesTheSecondsWaitedAndCanCancel) {
    challenge();
    EXPECT_EQ(channel->count("startGame"), 1);
    advance(1.2);
    EXPECT_TRUE(onlyShown("panel_phone_loading"));
    // The text counts whole seconds, rounded down: 1.2 seconds give 1, and 4 more make 5.2, shown
    // as 5.
    EXPECT_EQ(textOf("panel_phone_loading/pesan"), MatchupState::waitingText(1));
    advance(4.0);
    EXPECT_EQ(textOf("panel_phone_loading/pesan"), MatchupState::waitingText(5));
    ASSERT_TRUE(support::tap("panel_phone_loading/batal_button"));
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
    EXPECT_NE(sentTo("/api/game/cancel/topic/Tata_Surya/game/1030/player/1001"), nullptr);
}

// The offer comes 8 s after the player's panel, whether the questions came at once, late or
// not at all; it goes when the friend starts.
TEST_F(FriendWaitTest, ThePlayNowOfferComesAtItsTimeWhateverOrderTheRepliesCome) {
    for (const char* order : {"questions at once", "questions late", "no questions"}) {
        SCOPED_TRACE(order);
        open(3);
        reply("/challenge", R"({"gameId":"1031","side":"a","waitForOpponent":true})");
        answerOpponentProfile();
        channel->raise("connect");
        channel->message(R"({"action":"confirm_start_game"})");
        if (std::string(order) == "questions at once") {
            // Raises connect and the confirmation a second time after the lines above, so the
            // screen also has to bear repeated messages.
            handshake(questionSet(6));
        }
        // Stops 0.3 seconds before the offer is due. The 1.5 seconds further down lead 1.2 past
        // it: with a delay of 8 that is 9.2 seconds waited, shown as 9.
        advance(MatchupState::PLAY_NOW_DELAY - 0.3);
        EXPECT_FALSE(panelShown("panel_langsung_main"));
        if (std::string(order) == "questions late") {
            handshake(questionSet(6));
        }
        advance(1.5);
        EXPECT_TRUE(onlyShown("panel_langsung_main"));
        EXPECT_EQ(textOf("panel_langsung_main/judul_main"),
                  MatchupState::waitingText(static_cast<int>(MatchupState::PLAY_NOW_DELAY) + 1));
        // The last order keeps its screen open, because the steps after the loop go on from there.
        if (std::string(order) != "no questions") {
            support::pressBack();
            frame();
        }
    }
    // The friend starts after all: the offer goes at once, the countdown comes.
    handshake(questionSet(6));
    channel->message(R"({"action":"start_game"})");
    // Much less than the time a panel is given to slide elsewhere in these tests, so the offer has
    // to be gone at once rather than slide away.
    advance(0.1);
    EXPECT_TRUE(onlyShown("get_ready"));
    EXPECT_TRUE(support::advanceUntil([&] { return shows(Route::Play); }, 5.0));
}

TEST_F(FriendWaitTest, ADeclineIsToldAndThePlayNowOfferTurnsTheGameAsynchronous) {
    challenge();
    advance(2.0);
    channel->message(R"({"action":"challenge_declined"})");
    // The acknowledgement repeats the received action, and must be the last thing the client has
    // sent.
    EXPECT_EQ(channel->emitted.back(), (std::pair<std::string, std::string>{
                                           "confirmAck", R"({"action":"challenge_declined"})"}));
    EXPECT_EQ(SocketIOHelper::getInstance()->_expectedAction, "") << "no start to wait for";
    advance(1.2);
    EXPECT_TRUE(onlyShown("panel_langsung_main"));
    EXPECT_EQ(textOf("panel_langsung_main/judul_main"), MatchupState::DECLINED_TEXT);
    // Passes the moment at which an unanswered challenge changes its text. A decline is final, so
    // the text for no answer must not replace it.
    advance(MatchupState::FRIEND_WAIT);
    EXPECT_EQ(textOf("panel_langsung_main/judul_main"), MatchupState::DECLINED_TEXT);
    ASSERT_TRUE(support::tap("panel_langsung_main/tantang_button"));
    reply("/cancel/", R"({"success":true})");
    reply("/api/nonrealtime/game/1030/", R"({"soal":")" + packed(questionSet(6)) + R"("})");
    EXPECT_TRUE(support::advanceUntil([&] { return shows(Route::Play); }, 8.0));
    EXPECT_FALSE(world->_isRealtime);
}

// No answer within the wait: told, offered play-now, and still waiting; the channel's limit
// for a silent server never shows "Temanmu keluar" to a host who waits by choice.
TEST_F(FriendWaitTest, NoAnswerIsToldAfterTheWaitAndNobodyIsSaidToHaveLeft) {
    MatchupState* screen = challenge();
    advance(MatchupState::FRIEND_WAIT + 0.5);
    EXPECT_TRUE(onlyShown("panel_langsung_main"));
    EXPECT_EQ(textOf("panel_langsung_main/judul_main"), MatchupState::UNANSWERED_TEXT);
    EXPECT_TRUE(screen->isWaitingForFriend());
    // Goes far beyond the friend wait. The channel still expects start_game afterwards, which is
    // what lets a friend who answers this late start the game.
    advance(250.0);
    EXPECT_FALSE(timedOut());
    EXPECT_EQ(SocketIOHelper::getInstance()->_expectedAction, "start_game");
    channel->message(R"({"action":"start_game"})");
    EXPECT_TRUE(support::advanceUntil([&] { return shows(Route::Play); }, 5.0));
}

TEST_F(FriendWaitTest, AFriendWhoBacksOutIsToldLikeADecline) {
    challenge();
    // The server ends the connection before any start_game. In this phase the host is told that
    // the friend withdrew and gets the play-now offer, instead of the opponent-left screen.
    channel->raise("disconnect", "io server disconnect");
    advance(1.2);
    EXPECT_TRUE(onlyShown("panel_langsung_main"));
    EXPECT_EQ(textOf("panel_langsung_main/judul_main"), MatchupState::WITHDRAWN_TEXT);
}

// Accepting a challenge that is off: the server refuses the channel; the guest is told and is
// back in the menu in a moment (at once with the button), without cancelling anything.
TEST_F(MatchupStateTest, AcceptingAWithdrawnChallengeIsToldAndLeadsBackToTheMenu) {
    for (bool button : {false, true}) {
        SCOPED_TRACE(button ? "button" : "by itself");
        world->_gameId = "1032";
        open(2);
        // No connect was raised before this, so the channel was refused, not lost in the middle of
        // a game.
        channel->raise("disconnect", "namespace refused");
        advance(1.2);
        EXPECT_TRUE(panelShown("panel_phone_loading"));
        EXPECT_EQ(textOf("panel_phone_loading/pesan"), MatchupState::CANCELLED_TEXT);
        EXPECT_FALSE(panelShown("Loading_pingpong"));
        if (button) {
            ASSERT_TRUE(support::tap("panel_phone_loading/batal_button"));
            frame();
        } else {
            // The 1.2 seconds above already count towards the stay, so this goes safely past its
            // end.
            advance(MatchupState::CANCELLED_STAY);
        }
        EXPECT_TRUE(shows(Route::MainMenu));
        EXPECT_EQ(sentTo("/cancel/"), nullptr);
    }
}

// The texts in the middle never overlap: one panel at a time, also while they slide.
TEST_F(MatchupStateTest, TheMiddlePanelsNeverShowTogether) {
    open(3);
    reply("/challenge", R"({"gameId":"1033","side":"a","waitForOpponent":true})");
    answerOpponentProfile();
    channel->raise("connect");
    channel->message(R"({"action":"confirm_start_game"})");
    // Lets the questions arrive half a second in, while the panels may still be moving.
    advance(0.5);
    channel->message(R"({"action":"load_game_data","id-a":"1001","id-b":"2002","soal":")" +
                     packed(questionSet(6, "planet.jpg")) + R"("})");
    // The highest number of panels seen in a single frame. Expecting exactly 1 also fails when
    // nothing was shown at all.
    int worst = 0;
    // Twelve seconds at 60 frames a second, long enough for the play-now offer to come up too.
    // Each frame is sampled, because an overlap during a slide would be gone by the end.
    for (int i = 0; i < 60 * 12; ++i) {
        if (i == 30) {
            // The picture arrives while the panels slide.
            if (auto picture = sentTo("gambar_soal/planet.jpg")) {
                http.answer(picture, 404);
            }
        }
        int shown = 0;
        for (const char* name :
             {"panel_phone_loading", "panel_loading_soal", "panel_langsung_main"}) {
            shown += panelShown(name);
        }
        worst = std::max(worst, shown);
        frame();
    }
    EXPECT_EQ(worst, 1);
}

} // namespace
