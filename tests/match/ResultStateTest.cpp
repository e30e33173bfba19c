/*
 * Drives the result screen through a fake world, HTTP, Facebook, audio and ads, and reads back the
 * label texts it renders. A result reaches the screen in two ways: from the points left in the
 * world by a match just played, or, when `_showSavedResult` is set, from a server reply that holds
 * totals. Both must end in the same five lines. The world fields have to be set before `open()`,
 * and replies are fed in after it.
 */
#include "match/ResultState.h"

#include "MatchScreenTest.h"
#include "ui/LevelBar.h"

#include <gtest/gtest.h>

namespace {

using navigation::Route;

// SetUp gives each test a realtime match seen from side A, with a 3-5 record and no experience.
// Tests change just the fields they are about. `lines()` returns the outcome, own points, final
// bonus, win bonus and total in that order, so one vector comparison covers the whole score panel.
class ResultStateTest : public matchtest::MatchScreenTest {
protected:
    void SetUp() override {
        MatchScreenTest::SetUp();
        probe(Route::Matchup);
        world->_gameId = "1201";
        world->_isRealtime = true;
        world->_isSideA = true;
        world->_headToHeadScore = "3-5";
        world->_totalXp = 0;
    }
    // The frame has to run between the route change and the lookup. The result is null when no
    // ResultState is found, and a second call in one test replaces the earlier screen, so changed
    // world fields are picked up.
    ResultState* open() {
        navigation::replace(Route::Result);
        frame();
        return support::findNode<ResultState>();
    }
    std::vector<std::string> lines() {
        return {textOf("label_menang"), textOf("poin_value1"), textOf("bonus_akhir_value1"),
                textOf("bonus_menang_value1"), textOf("total_value1")};
    }
};

TEST_F(ResultStateTest, TheMatchJustPlayedShowsPointsBonusesAndTotal) {
    struct Case {
        int mine, theirs;
        bool realtime;
        std::vector<std::string> shown;
    };
    // The total is points plus 35 plus a win bonus of 90, 45 for a draw or 0 for a loss: 87 + 35 +
    // 90 = 212, 70 + 35 + 45 = 150. In the last case 64 against 0 would be a win, but without
    // realtime the challenger's view comes first and leaves the bonuses and total as dashes.
    const std::vector<Case> cases = {
        {87, 60, true, {"Kamu Menang", "87", "35", "90", "212"}},
        {60, 87, true, {"Kamu Kalah", "60", "35", "0", "95"}},
        {70, 70, true, {"Seri", "70", "35", "45", "150"}},
        {64, 0, false, {"Kamu Menantang", "64", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.front());
        // Without this the winning effect of the first case would still be recorded when the later
        // cases expect it to be absent.
        audio.calls.clear();
        world->_playerPoints = c.mine;
        world->_opponentPoints = c.theirs;
        world->_isRealtime = c.realtime;
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(lines(), c.shown);
        EXPECT_EQ(played("playEffect sfx/Menang2_01.mp3 loop=0 pitch=1.000000 pan=0.000000 "
                         "gain=1.000000"),
                  c.shown.front() == "Kamu Menang");
        EXPECT_TRUE(played("playBackgroundMusic music/House_brenvia.ogg loop=1"));
    }
}

TEST_F(ResultStateTest, TheHeadToHeadPutsThePlayersOwnCountOnTheLeft) {
    struct Case {
        bool sideA;
        std::string record;
        std::string left, right;
    };
    // The record is written with side A first, so side B sees 3-5 as 5 and 3. A record with no
    // dash, or an empty one, falls back to 0 and 0.
    for (const Case& c : {Case{true, "3-5", "3", "5"}, Case{false, "3-5", "5", "3"},
                          Case{true, "7", "0", "0"}, Case{true, "", "0", "0"}}) {
        SCOPED_TRACE(c.record);
        world->_isSideA = c.sideA;
        world->_headToHeadScore = c.record;
        open();
        EXPECT_EQ(textOf("bg_merah/score_akhir_1"), c.left);
        EXPECT_EQ(textOf("bg_merah/score_akhir_2"), c.right);
    }
}

TEST_F(ResultStateTest, ALevelRingOnlyWithExperience) {
    open();
    EXPECT_EQ(support::findNode<LevelBar>(), nullptr);
    EXPECT_TRUE(support::findWidget("Level")->isVisible());
    // The experience is changed while the first screen is up, so the screen is opened again to
    // show it. The ring and the "Level" widget exclude each other.
    world->_totalXp = 300;
    open();
    EXPECT_NE(support::findNode<LevelBar>(), nullptr);
    EXPECT_FALSE(support::findWidget("Level")->isVisible());
}

TEST_F(ResultStateTest, AStoredResultIsTurnedBackIntoPointsAndNeverShowsTheChallengersView) {
    // These values would give the wrong screen if they survived: not realtime would bring up the
    // challenger's view, side B would swap the scores, and the name belongs to another opponent.
    world->_showSavedResult = true;
    world->_isRealtime = false;
    world->_isSideA = false;
    world->_opponentNameShort = "Rudi H.";
    open();
    auto request = sentTo("/api/loadresultdata/player/1001/1201");
    ASSERT_NE(request, nullptr);
    // Already on opening, before any reply, the side is set to A and the saved-result flag is used
    // up, so a later result does not load from the server by mistake.
    EXPECT_TRUE(world->_isSideA);
    EXPECT_FALSE(world->_showSavedResult);
    // The stored scores are totals, so the bonuses are taken off again: 212 - 35 - 90 = 87 for the
    // winner and 95 - 35 = 60 for the loser.
    reply("/loadresultdata/", R"({"player_a_score":"212","player_b_score":"95",)"
                              R"("head2head_score":"4-2","total_xp_a":"729","player_b_id":"2002",)"
                              R"("player_a_pangkat":"Cendekia","player_b_pangkat":"Pemula"})");
    ASSERT_EQ(facebook.pending.size(), 1u);
    auto& read = facebook.pending.begin()->second;
    EXPECT_EQ(read.path, "/2002");
    EXPECT_EQ(read.params.at("fields"), "first_name,last_name,picture.width(86).height(86)");
    facebook.answer(facebook.pending.begin()->first, 0,
                    R"({"first_name":"Siti","last_name":"Aminah",)"
                    R"("picture":{"data":{"url":"https://127.0.0.1/p/2002.png"}}})");
    // The picture address is stored with http in place of the https that came in the reply.
    EXPECT_EQ(world->_opponentPhotoUrl, "http://127.0.0.1/p/2002.png");
    EXPECT_EQ(world->_opponentNameShort, "Siti A.") << "the opponent of this game, not the last";
    reply("/p/2002.png", "not a picture", 404);
    // A failed picture must not hold back the result. The screen may ask for it again, so each
    // repeated request gets a 404 too, for at most four frames, until the outcome label appears.
    for (int i = 0; i < 4 && textOf("label_menang") != "Kamu Menang"; ++i) {
        if (auto again = sentTo("/p/2002.png"); again && again->completion) {
            http.answer(again, 404);
        }
        frame();
    }
    EXPECT_EQ(lines(), (std::vector<std::string>{"Kamu Menang", "87", "35", "90", "212"}));
    EXPECT_EQ(textOf("nama_1"), "Siti A.");
    EXPECT_EQ(world->_opponentPoints, 60);
    EXPECT_EQ(world->_userPangkat, "Cendekia");
    EXPECT_NE(support::findNode<LevelBar>(), nullptr);
}

TEST_F(ResultStateTest, AStoredDrawAndMissingMembers) {
    world->_showSavedResult = true;
    open();
    // Set after opening, so it is the handling of the reply that has to clear it.
    world->_opponentNameShort = "Rudi H.";
    reply("/loadresultdata/", R"({"player_a_score":"150","player_b_score":"150"})");
    EXPECT_TRUE(facebook.pending.empty()) << "no opponent id: no picture";
    EXPECT_EQ(textOf("nama_1"), "") << "no name of another match";
    // Equal totals mean a draw, so both bonuses come off: 150 - 35 - 45 = 70.
    EXPECT_EQ(lines(), (std::vector<std::string>{"Seri", "70", "35", "45", "150"}));
    EXPECT_EQ(textOf("bg_merah/score_akhir_1"), "0");
}

TEST_F(ResultStateTest, ARefusedStoredResultGoesBackToTheMainMenu) {
    world->_showSavedResult = true;
    open();
    reply("/loadresultdata/", R"({"error":"game is not finished"})", 409);
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
}

TEST_F(ResultStateTest, TheFacebookReadIsDroppedWhenTheScreenGoes) {
    world->_showSavedResult = true;
    open();
    reply("/loadresultdata/", R"({"player_a_score":"40","player_b_score":"140",)"
                              R"("player_b_id":"2002"})");
    ASSERT_EQ(facebook.pending.size(), 1u);
    // The id is kept because the pending entry should be gone once the screen is left. `answer`
    // then returns false, which shows that no callback into the destroyed screen remains.
    const int id = facebook.pending.begin()->first;
    support::pressBack();
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
    EXPECT_FALSE(facebook.answer(id, 0, R"({"data":{"url":"http://x/y.png"}})"));
}

TEST_F(ResultStateTest, BackShowsAnInterstitialBeforeTheMainMenu) {
    for (const support::BackWay& back : support::BACK_WAYS) {
        SCOPED_TRACE(back.name);
        AdHelper::getInstance()->_adsEnabled = true;
        // Cleared for each way of going back, so an ad call from the previous round cannot satisfy
        // the check.
        ads.calls.clear();
        open();
        ASSERT_TRUE(back.go());
        frame();
        EXPECT_TRUE(shows(Route::MainMenu));
        EXPECT_FALSE(ads.calls.empty());
    }
}

TEST_F(ResultStateTest, ChallengeAgainAndTheOptionsMenu) {
    open();
    ASSERT_TRUE(support::tap("menu_button"));
    frame();
    EXPECT_TRUE(shows(Route::Options));
    EXPECT_EQ(director->getSceneStackSize(), 2u);
    navigation::pop();
    frame();
    frame();
    // Starts from another mode, so the 3 checked below must have been written by the button.
    world->_gameMode = 1;
    ASSERT_TRUE(support::tap("tantang_lagi_button"));
    frame();
    EXPECT_TRUE(shows(Route::Matchup));
    EXPECT_EQ(world->_gameMode, 3);
}

TEST_F(ResultStateTest, AnIncomingChallengeCanBeShownOverTheResult) {
    ResultState* screen = open();
    EXPECT_EQ(screen->getChallengeScreenParent(), screen);
}

} // namespace
