/*
 * Exercises the search for a random opponent, from the first request to the live match or back to
 * the main menu. The screen opens in mode 0 and sends a search; a "waiting" answer makes it ask
 * again, and "found" fills in game id, side and opponent in world and opens the channel. From
 * there the handshake and countdown run as for a challenge, but without a play-now offer. Leaving
 * during the search has to cancel it on the server, whereas a search that has ended, by a match or
 * by a refusal, sends no cancel.
 */
#include "match/OpponentSearch.h"
#include "match/MatchupState.h"

#include "MatchScreenTest.h"
#include "support/ScreenRender.h"

#include <gtest/gtest.h>

namespace {

using matchtest::packed;
using matchtest::questionSet;
using navigation::Route;

// Topic and name appear with underscores for their spaces. Both paths are completed by
// getServerAddress() before they are compared with a full URL.
constexpr const char* kSearch = "/api/matchmaking/topic/Tata_Surya/player/1001/name/Budi_S./search";
constexpr const char* kCancel = "/api/matchmaking/player/1001/cancel";

// The match set-up in mode 0: a random opponent found by the game server's matchmaking.
class OpponentSearchTest : public matchtest::MatchScreenTest {
protected:
    void SetUp() override {
        MatchScreenTest::SetUp();
        probe(Route::Play);
        // Left over from an earlier match: never shown or read before the search finds someone.
        world->_opponentId = "7777";
        world->_opponentNameShort = "Lama";
    }

    MatchupState* openSearch() {
        world->_gameMode = 0;
        navigation::replace(Route::Matchup);
        frame();
        return support::findNode<MatchupState>();
    }
    // Yields the newest matching request, which is how the first test tells a repeated search from
    // the one before it.
    std::shared_ptr<platform::HttpRequest> lastSearch() { return sentTo("/search"); }
    bool panelShown(const char* name) {
        engine::Node* panel = support::findWidget(name);
        return panel && support::isShown(panel) && panel->getDisplayedOpacity() > 0;
    }
    // Looks for an open profile read without answering it, so a test can check whose profile is
    // wanted and leave the read pending.
    bool readsFacebookProfileOf(const std::string& id) const {
        for (const auto& [key, pending] : facebook.pending) {
            if (pending.path == "/" + id) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(OpponentSearchTest, SearchesWithACounterAsksAgainAndPlaysTheLiveMatchItFinds) {
    ASSERT_NE(openSearch(), nullptr);
    auto first = lastSearch();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->url, world->getServerAddress(kSearch));
    EXPECT_NE(first->body.find("\"nonce\""), std::string::npos);
    EXPECT_TRUE(world->_isRealtime);
    EXPECT_FALSE(readsFacebookProfileOf("7777")) << "the earlier opponent is not looked up";
    EXPECT_EQ(textOf("panel_phone_loading/pesan"), OpponentSearch::counterText(0));
    // Slightly more than three seconds, so the counter has surely passed to 3 and not yet to 4.
    advance(3.05);
    EXPECT_TRUE(panelShown("panel_phone_loading"));
    EXPECT_EQ(textOf("panel_phone_loading/pesan"), "Mencari lawan... 3 detik");
    EXPECT_TRUE(support::renderRunningScreen("matchup_random_search.png"));
    // "waiting" is not a failure: the server has held the request for as long as it will, and the
    // client must send a new one to stay in the search.
    reply("/search", R"({"status":"waiting","waited":3.1})");
    auto second = lastSearch();
    ASSERT_NE(second, first) << "asks again after the long poll's bound";
    EXPECT_EQ(countSentTo("/search"), 2);

    reply("/search", R"({"status":"found","gameId":"1040","side":"a","userIdLawan":"900002",)"
                     R"("namaLawan":"Bima S.","pangkatLawan":"Cendekia","waited":3.2})");
    EXPECT_EQ(textOf("panel_phone_loading/pesan"), OpponentSearch::FOUND_TEXT);
    EXPECT_EQ(world->_gameId, "1040");
    EXPECT_EQ(world->_gameChannel, "/1040");
    EXPECT_TRUE(world->_isSideA);
    EXPECT_EQ(world->_opponentId, "900002");
    EXPECT_EQ(world->_opponentNameShort, "Bima S.");
    EXPECT_EQ(world->_opponentPangkat, "Cendekia");
    ASSERT_EQ(channelUrls, std::vector<std::string>{world->getServerAddress("/1040?game=1040")});
    EXPECT_TRUE(readsFacebookProfileOf("900002"));
    const std::string counter = textOf("panel_phone_loading/pesan");
    // Found early, the opponent not shown yet: past the time at which a challenge offers
    // play-now to its host.
    advance(MatchupState::PLAYER_WAIT + MatchupState::PLAY_NOW_DELAY + 1.2 - 3.0);
    EXPECT_EQ(textOf("panel_phone_loading/pesan"), counter) << "the counter stops";
    EXPECT_FALSE(panelShown("panel_langsung_main")) << "no play-now offer for a random opponent";

    // Then the live flow of a challenge: handshake, the opponent, the start, the countdown.
    channel->raise("connect");
    EXPECT_EQ(channel->count("joinGame"), 1);
    channel->message(R"({"action":"confirm_start_game"})");
    channel->message(R"({"action":"load_game_data","id-a":"1001","id-b":"900002",)"
                     R"("topic":"Tata Surya","soal":")" +
                     packed(questionSet(6)) + R"("})");
    frame();
    // The opponent's profile is never answered in this test, so startGame may have to wait until
    // the screen stops waiting for it; the limit leaves room for that.
    ASSERT_TRUE(support::advanceUntil([&] { return channel->count("startGame") == 1; }, 7.0));
    EXPECT_EQ(channel->emitted.back().second, R"({"userId":"1001","side":"a","gameId":"1040"})");
    EXPECT_EQ(textOf("player_info_2/pangkat"), "Cendekia");
    channel->message(R"({"action":"start_game"})");
    EXPECT_TRUE(support::advanceUntil([&] { return shows(Route::Play); }, 6.0));
    EXPECT_EQ(countSentTo("/cancel"), 0);
}

TEST_F(OpponentSearchTest, TheSecondToComeIsSideB) {
    openSearch();
    reply("/search", R"({"status":"found","gameId":"1041","side":"b","userIdLawan":"100010",)"
                     R"("namaLawan":"Dewi A.","pangkatLawan":"Pemula"})");
    EXPECT_FALSE(world->_isSideA);
    ASSERT_NE(channel, nullptr);
    channel->raise("connect");
    // The side from the search answer must be passed on when joining, or both players would claim
    // the same one.
    EXPECT_EQ(channel->emitted.back().second, R"({"userId":"1001","side":"b","gameId":"1041"})");
}

TEST_F(OpponentSearchTest, BackCancelsTheSearchOnTheServerAndALateAnswerGoesNowhere) {
    openSearch();
    auto search = lastSearch();
    advance(2.0);
    support::pressBack();
    frame();
    EXPECT_TRUE(shows(Route::MainMenu));
    EXPECT_TRUE(http.wasCancelled(search));
    auto cancel = sentTo(kCancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->url, world->getServerAddress(kCancel));
    EXPECT_FALSE(http.wasCancelled(cancel)) << "the screen's destructor must not drop it";
    EXPECT_EQ(countSentTo("/cancel"), 1);
    // Answers the search although it was cancelled, with a match that would open a channel if the
    // reply were still handled.
    http.answer(search, 200, R"({"status":"found","gameId":"1042","side":"a","userIdLawan":"1"})");
    http.answer(cancel, 200, R"({"success":true,"cancelled":true})");
    frame();
    EXPECT_TRUE(channelUrls.empty());
    EXPECT_TRUE(shows(Route::MainMenu));
}

TEST_F(OpponentSearchTest, AScreenThatGoesWhileSearchingEndsTheSearch) {
    openSearch();
    // Leaves without the back key, so ending the search falls to the screen's own removal. The
    // frames after it let the old screen go.
    navigation::replace(Route::MainMenu);
    frame();
    frame();
    EXPECT_EQ(countSentTo(kCancel), 1);

    // A search that found someone is over: nothing to cancel.
    openSearch();
    reply("/search", R"({"status":"found","gameId":"1043","side":"a","userIdLawan":"100010"})");
    navigation::replace(Route::MainMenu);
    frame();
    frame();
    // The count covers the whole test: it is still the one cancel of the first half, so the second
    // screen has sent none.
    EXPECT_EQ(countSentTo(kCancel), 1);
}

TEST_F(OpponentSearchTest, RefusalsAndAnswersThatAreNoMatchGoBackToTheMainMenu) {
    struct Case {
        long status;
        std::string body;
    };
    // Besides refusals and unknown states, this lists "found" answers that cannot be used: a
    // missing id, a game id that is not decimal, an opponent id with other characters, which would
    // alter the path of the profile read, and a game id given as a JSON number, since it has to be
    // a string.
    const std::vector<Case> cases = {
        {404, R"({"error":"unknown subtopic"})"},
        {400, R"({"error":"a bot does not look for opponents"})"},
        {200, "not json"},
        {200, R"({"status":"cancelled"})"},
        {200, R"({"status":"replaced"})"},
        {200, R"({"status":"later"})"},
        {200, R"({"status":"found","side":"a","userIdLawan":"100010"})"},
        {200, R"({"status":"found","gameId":"10/../1","userIdLawan":"100010"})"},
        {200, R"({"status":"found","gameId":"1044","userIdLawan":"../me?fields=x"})"},
        {200, R"({"status":"found","gameId":"1044"})"},
        {200, R"({"status":"found","gameId":1044,"userIdLawan":"100010"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        openSearch();
        reply("/search", c.body, c.status);
        frame();
        EXPECT_TRUE(shows(Route::MainMenu));
        // The ids must be checked before the channel is opened, not after.
        EXPECT_TRUE(channelUrls.empty());
    }
    EXPECT_EQ(countSentTo("/cancel"), 0) << "a search the server ended needs no cancel";
}

TEST_F(OpponentSearchTest, CounterTextCountsWholeSeconds) {
    EXPECT_EQ(OpponentSearch::counterText(0), "Mencari lawan... 0 detik");
    EXPECT_EQ(OpponentSearch::counterText(12), "Mencari lawan... 12 detik");
}

} // namespace
