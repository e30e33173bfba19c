/*
 * Plays whole matches through the game's own screens against the development server and compares
 * the outcome on the screen, in World and on the server. A test signs in, fills World with the
 * opponent and the mode, opens the matchup route and lets playSixRounds tap the answers up to the
 * result screen. The points it keeps are then turned into totals and checked against the stored
 * result, which is fetched with the nonce HttpHelper holds. The tests cover bots, an asynchronous
 * game, a second live player, a server restart and a server that falls silent.
 */
#include "DevServerFixture.h"
#include "ScriptedLivePlayer.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextBMFont.h"
#include "flow/Navigation.h"
#include "match/ConnectionTimeoutScene.h"
#include "match/MatchupState.h"
#include "match/PlayState.h"
#include "match/ResultState.h"
#include "platform/Settings.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "support/RouteProbe.h"
#include "support/ScreenDriver.h"

#include <rapidjson/document.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

using navigation::Route;

// Whole matches through the game's own screens and clients against the development server,
// the director running on the wall clock and the bots' delays scaled down.
class MatchInteropTest : public DevServerFixture {
protected:
    // A tenth of the normal delay: a bot that would wait 3 seconds answers after 0.3.
    std::string botDelayScale() const override { return "0.1"; }
    std::string matchBotAfter() const override { return "1"; }

    void SetUp() override {
        DevServerFixture::SetUp();
        wallClock = true;
    }
    void TearDown() override {
        // The realtime channel is closed before anything else, and the frame after it lets the
        // director finish that work before the request helper is destroyed.
        SocketIOHelper::getInstance()->disconnect();
        engine::Director::getInstance()->advance(1.0 / 60);
        HttpHelper::getInstance()->destroy();
        DevServerFixture::TearDown();
    }

    // Signs the player in to Facebook and through the game's request layer, which so learns its
    // nonce; the realtime channel shows the Facebook token.
    void signIn(const std::string& user, const std::string& shortName) {
        useGameClients(user);
        // These two routes lead to probes instead of the real screens. runningProbe gives the name
        // of the one reached, which the silent server test uses to see that the game went back to
        // the menu.
        support::probeRoute(Route::MainMenu);
        support::probeRoute(Route::Options);
        ASSERT_TRUE(loginGamePlayer(user));
        World* w = World::getInstance();
        // No menu runs before the match, so its choices are set by hand. With the photo and cover
        // addresses empty there are no pictures to fetch for the player.
        w->_userNameShort = shortName;
        w->_topicName = "Tata Surya";
        w->_userPhotoUrl.clear();
        w->_userCoverUrl.clear();
    }

    // Plays the six rounds of the running play screen: the right answer in even rounds, a
    // wrong one in odd rounds, each after a short think; beforeAnswer(round) runs just before
    // each tap.
    void playSixRounds(const std::function<void(int)>& beforeAnswer = {}) {
        PlayState* play = nullptr;
        // The play screen comes only after the matchup has found its opponent, hence the long
        // limit. The pointer is kept to make sure that all six rounds run on the same screen.
        ASSERT_TRUE(
            pumpUntil([&] { return (play = support::findNode<PlayState>()) != nullptr; }, 60.0))
            << "no play screen; " << support::runningProbe();
        for (int round = 0; round < 6; ++round) {
            ASSERT_TRUE(pumpUntil(
                [&] {
                    // The round number is checked together with the open answers, so that a tap
                    // cannot land in the round before, whose answers may still be on the screen.
                    return support::findNode<PlayState>() == play && play->answersOpen() &&
                           play->round() == round;
                },
                30.0))
                << "round " << round << " does not open";
            // The pause is measured on the steady clock and grows with the round: 600 ms in round
            // 0, 750 ms in round 1 and 1350 ms in round 5.
            const auto opened = std::chrono::steady_clock::now();
            pumpUntil(
                [&] {
                    return std::chrono::steady_clock::now() - opened >
                           std::chrono::milliseconds(600 + 150 * round);
                },
                5.0);
            // Starts from the right answer; in odd rounds the first answer not marked as correct
            // takes its place.
            std::string text = play->question().correctText;
            if (round % 2 == 1) {
                for (const auto& answer : play->question().answers) {
                    if (!answer.isCorrect) {
                        text = answer.text;
                        break;
                    }
                }
            }
            if (beforeAnswer) {
                beforeAnswer(round);
            }
            // The button is looked up after the callback, which may take long: the restart test
            // kills and restarts the server in it.
            engine::ui::Button* button = play->getButtonWithTitle(text);
            ASSERT_NE(button, nullptr);
            support::tapAt(support::centreOf(button));
        }
        ASSERT_TRUE(pumpUntil([&] { return support::findNode<ResultState>() != nullptr; }, 60.0))
            << "no result screen; " << support::runningProbe();
        // Copied as soon as the result screen is up. A second match in the same test overwrites
        // both fields, so a test that needs the earlier points must save them first.
        playerPoints = World::getInstance()->_playerPoints;
        opponentPoints = World::getInstance()->_opponentPoints;
    }

    // The finished game as the server tells the player.
    rapidjson::Document storedResult(const std::string& user, const std::string& gameId) {
        // Takes the helper's current nonce but does not put the new one from the answer back. The
        // helper's chain is left behind by this call, so the tests make it the last one for that
        // player.
        const std::string nonce = HttpHelper::getInstance()->_nonceSource;
        const auto hash = HttpHelper::generateNonce(nonce, platform::Settings::current().nonceSeed);
        // The server answers from the view of the player in the path: the fields with "_a" belong
        // to the one who asks, whichever side that player had in the match.
        const auto response =
            request(mainBase() + "/api/loadresultdata/player/" + user + "/" + gameId, "POST",
                    "{\"nonce\":\"" + std::to_string(hash) + "\"}");
        rapidjson::Document doc;
        doc.Parse(response.body.c_str());
        EXPECT_EQ(response.statusCode, 200) << response.body;
        return doc;
    }
    static std::string text(const rapidjson::Document& doc, const char* key) {
        // RapidJSON does not allow reading a member that is missing, so HasMember has to come
        // first. A missing field or one that is not a string gives an empty text, which then fails
        // the comparison with a number.
        return doc.IsObject() && doc.HasMember(key) && doc[key].IsString() ? doc[key].GetString()
                                                                           : "";
    }
    // The total the result screen shows for points against the other side's.
    static int total(int mine, int theirs) {
        // Adds 35 to the points in any case, then 90 for a win or 45 for a draw. With 80 against
        // 60 the winner gets 80 + 35 + 90 = 205 and the loser 60 + 35 = 95; at 70 each, both get
        // 150.
        return mine + 35 + (mine > theirs ? 90 : mine == theirs ? 45 : 0);
    }
    std::string shown(const char* name) {
        // Gives an empty text both when there is no such widget and when it is not a bitmap font
        // label.
        auto* label = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(name));
        return label ? label->getString() : "";
    }

    int playerPoints = 0;
    int opponentPoints = 0;
};

TEST_F(MatchInteropTest, ALiveMatchAgainstABotEndsWithTheServersResult) {
    signIn("100001", "Budi S.");
    World* w = World::getInstance();
    w->_opponentId = "900001";
    w->_opponentNameShort = "Bot";
    // In this mode the opponent is the one already named in World; the tests that search for
    // anyone use mode 0.
    w->_gameMode = 3;
    navigation::replace(Route::Matchup);
    playSixRounds();
    EXPECT_TRUE(w->_isRealtime);
    EXPECT_GT(playerPoints, 0);

    const rapidjson::Document stored = storedResult("100001", w->_gameId);
    // The total is worked out here from the points alone, so the server, the screen and this
    // formula must all agree. Swapping the arguments gives the other side's total.
    EXPECT_EQ(text(stored, "player_a_score"), std::to_string(total(playerPoints, opponentPoints)));
    EXPECT_EQ(text(stored, "player_b_score"), std::to_string(total(opponentPoints, playerPoints)));
    EXPECT_EQ(text(stored, "total_xp_a"), std::to_string(w->_totalXp));
    EXPECT_EQ(text(stored, "player_a_pangkat"), w->_userPangkat);
    EXPECT_EQ(text(stored, "player_b_pangkat"), w->_opponentPangkat);
    EXPECT_EQ(shown("total_value1"), std::to_string(total(playerPoints, opponentPoints)));
}

// The server keeps its state in a database file, so that it can be killed and started again.
class MatchRestartInteropTest : public MatchInteropTest {
protected:
    std::string stateFile() const override { return _state.string(); }
    void TearDown() override {
        // The base teardown runs first and the files are removed last. SQLite may keep its
        // write-ahead log and shared memory beside the database under these suffixes; removing a
        // file that does not exist is not an error.
        MatchInteropTest::TearDown();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(_state.string() + suffix);
        }
    }

private:
    // The process id in the name keeps test processes that run at the same time from sharing one
    // database.
    std::filesystem::path _state = std::filesystem::temp_directory_path() /
                                   ("brenvia-restart-" + std::to_string(::getpid()) + ".sqlite");
};

TEST_F(MatchRestartInteropTest, ALiveMatchGoesOnWhenItsServerIsKilledAndRestartedInRoundThree) {
    signIn("100001", "Budi S.");
    World* w = World::getInstance();
    w->_opponentId = "900001";
    w->_opponentNameShort = "Bot";
    w->_gameMode = 3;
    navigation::replace(Route::Matchup);
    int restarts = 0;
    playSixRounds([&](int round) {
        // Rounds count from 0, so this is the third. The question is already open and the tap
        // follows the restart, which means the answer has to reach the new server process.
        if (round == 2) {
            // A failed ASSERT only leaves this lambda and the match would go on. The counter then
            // stays at 0, and the check after the match stops the test.
            ASSERT_TRUE(killAndRestartServer()) << server.error();
            ++restarts;
        }
    });
    ASSERT_EQ(restarts, 1);
    // The channel has to recover by itself, without the game giving the opponent up as lost.
    EXPECT_EQ(support::findNode<ConnectionTimeoutScene>(), nullptr);
    EXPECT_GT(playerPoints, 0) << "every answer counted";

    const rapidjson::Document stored = storedResult("100001", w->_gameId);
    EXPECT_EQ(text(stored, "player_a_score"), std::to_string(total(playerPoints, opponentPoints)));
    EXPECT_EQ(text(stored, "player_b_score"), std::to_string(total(opponentPoints, playerPoints)));
    EXPECT_EQ(text(stored, "total_xp_a"), std::to_string(w->_totalXp));
    EXPECT_EQ(shown("total_value1"), std::to_string(total(playerPoints, opponentPoints)));
}

TEST_F(MatchInteropTest, AnAsynchronousGameIsPlayedByTheHostThenByTheGuestAgainstItsRecord) {
    signIn("100001", "Budi S.");
    World* w = World::getInstance();
    w->_opponentId = "100002";
    w->_opponentNameShort = "Siti A.";
    w->_gameMode = 3;
    navigation::replace(Route::Matchup);
    playSixRounds();
    EXPECT_FALSE(w->_isRealtime);
    EXPECT_EQ(shown("label_menang"), "Kamu Menantang");
    // Kept in locals because the guest's match below overwrites both the fixture's points and
    // World.
    const int hostPoints = playerPoints;
    const std::string gameId = w->_gameId;

    signIn("100002", "Siti A.");
    // World is shared by both sign-ins, so the game to join and the host as opponent are set after
    // the guest's sign-in and before the route opens.
    w->_gameId = gameId;
    w->_opponentId = "100001";
    w->_gameMode = 1;
    navigation::replace(Route::Matchup);
    playSixRounds();
    EXPECT_EQ(opponentPoints, hostPoints) << "the host's record replayed at its times";

    const rapidjson::Document guest = storedResult("100002", gameId);
    // The guest asks for this result, so "player_a" is the guest here, although the host played
    // first.
    EXPECT_EQ(text(guest, "player_a_score"), std::to_string(total(playerPoints, hostPoints)));
    EXPECT_EQ(text(guest, "player_b_score"), std::to_string(total(hostPoints, playerPoints)));
    EXPECT_EQ(text(guest, "total_xp_a"), std::to_string(w->_totalXp));
    EXPECT_EQ(text(guest, "player_a_pangkat"), w->_userPangkat);
    // The player's own wins on the left, as the server counts them.
    const std::string record = text(guest, "head2head_score");
    // The record is one text with a dash, for example "1-0", while the screen shows its halves in
    // two labels.
    EXPECT_EQ(shown("score_akhir_1") + "-" + shown("score_akhir_2"), record);
}

TEST_F(MatchInteropTest, AServerThatGoesSilentLeadsToTheOpponentLeftScreenAndItsOk) {
    signIn("100001", "Budi S.");
    World* w = World::getInstance();
    w->_opponentId = "900001";
    w->_gameMode = 3;
    navigation::replace(Route::Matchup);
    // The match must have started before the server is stopped, so that the wait under test is the
    // one of a running game.
    ASSERT_TRUE(pumpUntil([&] { return support::findNode<PlayState>() != nullptr; }, 60.0));
    server.pause();
    // The channel's wait runs on the game's timers: virtual time from here.
    wallClock = false;
    // Up to 300 seconds of game time may pass here; they are stepped through and not waited for.
    ASSERT_TRUE(support::advanceUntil(
        [&] { return support::findNode<ConnectionTimeoutScene>() != nullptr; }, 300.0));
    ASSERT_TRUE(support::tap("panel_awal/ok_button"));
    // One frame lets the change of route take effect before the running probe is read.
    support::frame();
    EXPECT_EQ(support::runningProbe(), "MainMenu");
    // The server has to run again before the teardown, which closes the clients' connections to
    // it.
    server.resume();
}

// A random opponent nobody else is looking for: after the time limit the server's bot.
TEST_F(MatchInteropTest, ARandomOpponentThatNobodyIsIsABotPlayedToTheResult) {
    signIn("100001", "Budi S.");
    World* w = World::getInstance();
    // The search must replace this id. If it stayed, the check for one of the three bot ids below
    // would fail.
    w->_opponentId = "100002";
    w->_gameMode = 0;
    navigation::replace(Route::Matchup);
    playSixRounds();
    EXPECT_TRUE(w->_isRealtime);
    EXPECT_TRUE(w->_isSideA);
    EXPECT_TRUE(w->_opponentId == "900001" || w->_opponentId == "900002" ||
                w->_opponentId == "900003")
        << w->_opponentId;

    const rapidjson::Document stored = storedResult("100001", w->_gameId);
    EXPECT_EQ(text(stored, "player_b_id"), w->_opponentId);
    EXPECT_EQ(text(stored, "player_a_score"), std::to_string(total(playerPoints, opponentPoints)));
    EXPECT_EQ(text(stored, "player_b_score"), std::to_string(total(opponentPoints, playerPoints)));
    EXPECT_EQ(shown("total_value1"), std::to_string(total(playerPoints, opponentPoints)));
}

// The game's player and another client both look for an opponent on the subtopic: they find
// each other and play one live match whose result both sides and the server agree on.
TEST_F(MatchInteropTest, TwoPlayersLookingForAnOpponentFindEachOtherAndAgreeOnTheResult) {
    signIn("100001", "Budi S.");
    World* w = World::getInstance();
    w->_gameMode = 0;
    navigation::replace(Route::Matchup);
    // The game's search is under way first, so the game hosts.
    pumpUntil([] { return false; }, 0.3);

    ScriptedLivePlayer other(*http, mainBase(), "100002");
    // Both players must search the same subtopic: it is "Tata_Surya" in this request and "Tata
    // Surya" in World.
    other.loginAndSearch(devLogin("100002", "public_profile"), "Tata_Surya");
    playSixRounds();
    // The result screen shows only that the game's side is done. The other side saves on its own
    // and may need a little longer.
    ASSERT_TRUE(pumpUntil([&] { return other.finished(); }, 30.0))
        << "the other side never saved: " << other.error();
    // The error is checked apart from finished, so a script that ended with a problem does not
    // pass as a played match.
    ASSERT_EQ(other.error(), "");

    EXPECT_EQ(other.gameId(), w->_gameId);
    EXPECT_TRUE(w->_isSideA);
    EXPECT_EQ(other.side(), "b");
    EXPECT_EQ(w->_opponentId, "100002");
    EXPECT_EQ(other.opponentId(), "100001");
    rapidjson::Document saved;
    saved.Parse(other.savedMessage().c_str());
    EXPECT_EQ(text(saved, "h2hScore"), w->_headToHeadScore) << "both sides got one result";
    EXPECT_EQ(text(saved, "total_xp_a"), std::to_string(w->_totalXp));

    const rapidjson::Document mine = storedResult("100001", w->_gameId);
    EXPECT_EQ(text(mine, "player_a_score"), std::to_string(total(playerPoints, opponentPoints)));
    EXPECT_EQ(text(mine, "player_b_score"), std::to_string(total(opponentPoints, playerPoints)));
    EXPECT_EQ(text(mine, "player_b_id"), "100002");
    // storedResult cannot be used for this player, because it takes the nonce from HttpHelper,
    // which belongs to 100001. The scripted player supplies a body from its own chain.
    const auto theirs = request(mainBase() + "/api/loadresultdata/player/100002/" + w->_gameId,
                                "POST", other.nonceBody());
    rapidjson::Document theirResult;
    theirResult.Parse(theirs.body.c_str());
    // Each player is "player_a" in their own result, so the two answers must mirror each other.
    EXPECT_EQ(text(theirResult, "player_a_score"), text(mine, "player_b_score"));
    EXPECT_EQ(text(theirResult, "player_b_score"), text(mine, "player_a_score"));
    EXPECT_EQ(shown("total_value1"), std::to_string(total(playerPoints, opponentPoints)));
}

} // namespace
