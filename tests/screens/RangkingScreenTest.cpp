/*
 * Follows the ranking screen from its HTTP request to the rows filled in by Facebook replies. A
 * test answers the ranking request, which creates the rows; rows that need Facebook data then
 * leave requests pending in the double, and the test answers them by user id in the order it
 * wants. The loading overlay ties the steps together, since it stays until no row is waiting,
 * whether a reply, an error or the time limit ended the wait. The helpers find rows in the running
 * scene, so a row pointer is good only while its screen lives.
 */
#include "screens/RangkingScreen.h"
#include "core/World.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextBMFont.h"
#include "platform/Services.h"
#include "screens/LoadingLayer.h"
#include "services/GcmHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RouteProbe.h"
#include "support/ScreenTest.h"
#include "ui/RankItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navigation::Route;

// Joins the parts without escaping, so an argument must not hold a quote or a backslash. An empty
// argument keeps its key with an empty value: with "Budi" and three empty strings the last name,
// location and picture URL are all present as "".
std::string graphUser(const std::string& first, const std::string& last,
                      const std::string& location, const std::string& picture) {
    return R"({"first_name":")" + first + R"(","last_name":")" + last +
           R"(","location":{"name":")" + location + R"("},"picture":{"data":{"url":")" + picture +
           R"("}}})";
}

// The ranking pushed over a plain screen, with the HTTP and Facebook doubles and a probe for the
// match set-up.
class RangkingScreenTest : public ScreenTest {
protected:
    // The user id and topic are set before the push because the screen builds its request URL from
    // them as it opens. The scene below is also noted first, so that tests can tell when the
    // ranking has been popped.
    void SetUp() override {
        ScreenTest::SetUp();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        support::probeRoute(Route::Matchup);
        World* world = World::getInstance();
        world->_userId = "1001";
        world->_topicName = "Tata Surya";
        // Starts at 0 so that the change to mode 3 by a challenge can be seen.
        world->_gameMode = 0;
        below = director->getRunningScene();
        ASSERT_TRUE(navigation::push(Route::Ranking));
        frame();
        screen = support::findNode<RangkingScreen>();
        ASSERT_NE(screen, nullptr);
    }
    // The services point to doubles inside this fixture, so both pointers are cleared before the
    // members are destroyed, and after the base teardown.
    void TearDown() override {
        ScreenTest::TearDown();
        platform::services().http = nullptr;
        platform::services().facebook = nullptr;
    }

    // The ranking request: the first one sent.
    std::shared_ptr<platform::HttpRequest> rankingRequest() { return http.sent.at(0); }
    // Replies with status 200 whatever the body holds; a refused request has to be answered
    // through the HTTP double directly. The frame afterwards gives the screen a turn before the
    // test looks at it.
    void answerRanking(const std::string& body) {
        http.answer(rankingRequest(), 200, body);
        frame();
    }
    // Collects the rows afresh at each call. They come in tree order, parents before children and
    // siblings in child order, and the tests rely on this when they take index 0 for the first
    // place.
    std::vector<RankItem*> rows() {
        std::vector<RankItem*> found;
        collect(director->getRunningScene(), found);
        return found;
    }
    static void collect(engine::Node* node, std::vector<RankItem*>& found) {
        if (auto* row = dynamic_cast<RankItem*>(node)) {
            found.push_back(row);
        }
        for (engine::Node* child : node->getChildren()) {
            collect(child, found);
        }
    }
    static std::string text(RankItem* row, const std::string& name) {
        auto* label = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(name, row));
        return label ? label->getString() : "<none>";
    }
    bool loading() { return support::findNode<LoadingLayer>() != nullptr; }
    // The pending Facebook request for a user id, 0 when there is none.
    int facebookRequestFor(const std::string& id) {
        for (const auto& [key, pending] : facebook.pending) {
            // The id is the whole path after the slash: "300" matches "/300" but not "/3001".
            if (pending.path == "/" + id) {
                return key;
            }
        }
        return 0;
    }

    FakeHttpClient http;
    FakeFacebookBridge facebook;
    engine::Scene* below = nullptr;
    RangkingScreen* screen = nullptr;
};

TEST_F(RangkingScreenTest, AsksForTheSubtopicWithUnderscoresUnderTheOverlay) {
    ASSERT_EQ(http.sent.size(), 1u);
    // The space in "Tata Surya" becomes an underscore in the URL, while the title on the screen
    // keeps the space.
    EXPECT_EQ(rankingRequest()->url,
              World::getInstance()->getServerAddress("/api/rank/player/1001/Tata_Surya"));
    EXPECT_EQ(rankingRequest()->method, platform::HttpMethod::Post);
    // The quotes belong to the search text, so the body must hold the quoted key and not just the
    // word.
    EXPECT_NE(rankingRequest()->body.find("\"nonce\""), std::string::npos);
    EXPECT_TRUE(loading());
}

TEST_F(RangkingScreenTest, RowsAreNumberedInReplyOrderAndTheOverlayWaitsForTheLast) {
    answerRanking(R"({"size":3,"0":{"id":"300","score":"900"},"1":{"id":"200","score":"450"},
                      "2":{"id":"100","score":"20"}})");
    // The rows exist before any Facebook reply and are filled in place, so these pointers stay
    // good for the checks after the replies.
    const auto built = rows();
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(screen->getPendingRows(), 3);
    // The replies below come for 100, 300 and 200, while the ranking order is 300, 200, 100.
    // Numbering by arrival would put Citra first, so the later checks would notice it.
    EXPECT_EQ(facebook.pending.size(), 3u);

    // Replies in any order; the overlay goes with the last one.
    ASSERT_TRUE(facebook.answer(facebookRequestFor("100"), 0,
                                graphUser("Citra", "Lestari", "Medan", "http://c/100.png")));
    ASSERT_TRUE(facebook.answer(facebookRequestFor("300"), 0,
                                graphUser("Budi", "Santoso", "Bandung, Indonesia", "")));
    EXPECT_TRUE(loading());
    ASSERT_TRUE(facebook.answer(facebookRequestFor("200"), 0, graphUser("Ani", "Wijaya", "", "")));
    frame();
    EXPECT_FALSE(loading());

    const std::vector<std::string> numbers = {"1", "2", "3"};
    // The short name is the first name and the initial of the last name with a dot: "Budi" and
    // "Santoso" give "Budi S.".
    const std::vector<std::string> names = {"Budi S.", "Ani W.", "Citra L."};
    const std::vector<std::string> scores = {"900", "450", "20"};
    for (std::size_t i = 0; i < built.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(built[i], "nomor"), numbers[i]);
        EXPECT_EQ(text(built[i], "name"), names[i]);
        EXPECT_EQ(text(built[i], "score_box/score"), scores[i]);
        EXPECT_NE(support::findWidget("ajak_bg", built[i]), nullptr);
    }
    // Only the part before the comma is shown, so "Bandung, Indonesia" becomes "Bandung".
    EXPECT_EQ(text(built[0], "lokasi"), "Bandung");
    // The rows stack downwards.
    EXPECT_GT(built[0]->getPosition().y, built[1]->getPosition().y);
    EXPECT_GT(built[1]->getPosition().y, built[2]->getPosition().y);
    // Only the row with a picture shows a photo.
    EXPECT_EQ(built[0]->getChildByName("foto"), nullptr);
    // Of the three replies, only the one for 100 carries a picture URL; the other two send an
    // empty one.
    EXPECT_NE(built[2]->getChildByName("foto"), nullptr);
}

TEST_F(RangkingScreenTest, FixedTestPlayersBuildAtOnceWithoutFacebookAtTheirOwnPlaces) {
    answerRanking(
        R"({"size":3,"0":{"id":"a","score":"70"},"1":"rusak","2":{"id":"b","score":"35"}})");
    // The ids "a" and "b" cause no Facebook request, so no row has to wait and the overlay is gone
    // after the ranking reply alone.
    EXPECT_TRUE(facebook.pending.empty());
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_FALSE(loading());
    EXPECT_EQ(text(rows()[0], "nomor"), "1");
    // Entry "1" is a plain string and gives no row, but it still uses up place 2, so the entry
    // with index 2 shows "3".
    EXPECT_EQ(text(rows()[1], "nomor"), "3") << "a broken entry does not move the next place";
    EXPECT_EQ(text(rows()[1], "name"), "");
}

TEST_F(RangkingScreenTest, ThePlayersOwnRowHasNoChallengeButton) {
    // The first id equals the user id from SetUp, which makes that row the player's own. The
    // second row is there to show that the button is missing from that one row only.
    answerRanking(R"({"size":2,"0":{"id":"1001","score":"70"},"1":{"id":"a","score":"35"}})");
    ASSERT_TRUE(facebook.answer(facebookRequestFor("1001"), 0, graphUser("Saya", "", "", "")));
    const auto built = rows();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(support::findWidget("ajak_bg", built[0]), nullptr);
    // With an empty last name no initial, space or dot is added.
    EXPECT_EQ(text(built[0], "name"), "Saya");
    EXPECT_NE(support::findWidget("ajak_bg", built[1]), nullptr);
}

TEST_F(RangkingScreenTest, ARowChallengesItsPlayerInModeThree) {
    answerRanking(R"({"size":1,"0":{"id":"300","score":"900"}})");
    ASSERT_TRUE(facebook.answer(facebookRequestFor("300"), 0,
                                graphUser("Budi", "Santoso", "Bandung, Indonesia", "")));
    frame();
    auto* button = dynamic_cast<engine::ui::Button*>(support::findWidget("ajak_bg", rows()[0]));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isClippingEnabled());
    EXPECT_EQ(text(rows()[0], "ajak_bg/ajak_label"), "Tantang");
    // The row is passed as the starting point because the button's name repeats in each row that
    // can be challenged.
    ASSERT_TRUE(support::tap("ajak_bg", rows()[0]));
    frame();
    World* world = World::getInstance();
    EXPECT_EQ(world->_gameMode, 3);
    EXPECT_EQ(world->_opponentId, "300");
    // The opponent's name and location are handed on in the short form that the row shows, not as
    // Facebook sent them.
    EXPECT_EQ(world->_opponentNameShort, "Budi S.");
    EXPECT_EQ(world->_opponentLocation, "Bandung");
    EXPECT_EQ(support::runningProbe(), "Matchup");
    EXPECT_EQ(director->getSceneStackSize(), 1u) << "the replace drops the pushed screens";
}

TEST_F(RangkingScreenTest, TheBackKeyWorksWhileRowsStillLoad) {
    // The Facebook request stays unanswered on purpose, which keeps the row waiting and the
    // overlay up while the back key is pressed.
    answerRanking(R"({"size":1,"0":{"id":"300","score":"900"}})");
    ASSERT_TRUE(loading());
    support::pressBack();
    frame();
    EXPECT_EQ(director->getRunningScene(), below);
    EXPECT_TRUE(facebook.pending.empty()) << "the row dropped its Facebook callback";
}

TEST_F(RangkingScreenTest, LeavingCancelsTheRequestSoALateReplyGoesNowhere) {
    // The ranking request has no answer yet, so the screen leaves while it is still in flight.
    support::pressBack();
    frame();
    EXPECT_EQ(director->getRunningScene(), below);
    EXPECT_TRUE(http.wasCancelled(rankingRequest()));
    // No check follows, because the point is that a reply after the cancel runs through without
    // reaching the popped screen.
    http.answer(rankingRequest(), 200, R"({"size":0})");
}

TEST_F(RangkingScreenTest, CloseButtonPops) {
    answerRanking(R"({"size":0})");
    ASSERT_TRUE(support::tap("close_btn"));
    frame();
    EXPECT_EQ(director->getRunningScene(), below);
}

TEST_F(RangkingScreenTest, ARowWithoutFacebookDataShowsEmptyAfterTheTimeLimit) {
    answerRanking(R"({"size":2,"0":{"id":"300","score":"9"},"1":{"id":"200","score":"8"}})");
    // The key is taken now because the time limit removes the request, and a later lookup by id
    // would give 0.
    const int silent = facebookRequestFor("200");
    ASSERT_TRUE(facebook.answer(facebookRequestFor("300"), 0, graphUser("Budi", "", "", "")));
    // Together the two waits bracket the limit: the overlay must still be up half a second before
    // DATA_TIMEOUT and be gone by half a second after it.
    EXPECT_FALSE(support::advanceUntil([&] { return !loading(); }, RankItem::DATA_TIMEOUT - 0.5));
    EXPECT_TRUE(support::advanceUntil([&] { return !loading(); }, 1.0));
    EXPECT_EQ(text(rows()[1], "name"), "");
    // The double reports false since nothing is pending under that key any more, so the late name
    // cannot reach the row.
    EXPECT_FALSE(facebook.answer(silent, 0, graphUser("Late", "", "", ""))) << "dropped";
}

TEST_F(RangkingScreenTest, AFailedFacebookReadGivesEmptyTextsAndNoPhoto) {
    answerRanking(R"({"size":1,"0":{"id":"300","score":"9"}})");
    // The other tests pass 0 for a good reply; 1 marks a failed read. The failure must still count
    // as the row's answer, or the overlay would stay up until the time limit.
    ASSERT_TRUE(facebook.answer(facebookRequestFor("300"), 1, "{}"));
    frame();
    EXPECT_FALSE(loading());
    EXPECT_EQ(text(rows()[0], "name"), "");
    EXPECT_EQ(text(rows()[0], "lokasi"), "");
    EXPECT_EQ(rows()[0]->getChildByName("foto"), nullptr);
}

TEST_F(RangkingScreenTest, RefusedOrMalformedRankingsShowAnEmptyList) {
    // The answer tells whether the body as a whole is accepted, which can be true with no rows at
    // all. The places are the expected row numbers, counted from 1.
    struct Case {
        const char* what;
        const char* body;
        bool answer;
        std::vector<int> places;
    };
    // In the last case entry 0 has no score, entry 1 has a number as its id and entry 2 is not an
    // object, so these three drop out. Entries 3 and 4 remain with places 4 and 5, the index plus
    // one. A size of 2000000000 with a single entry must give just place 1.
    const Case cases[] = {
        {"not JSON", "<html>", false, {}},
        {"not an object", "[1,2]", false, {}},
        {"an error", R"({"error":"unknown subtopic"})", false, {}},
        {"no size", R"({"0":{"id":"a","score":"1"}})", true, {}},
        {"size of another type", R"({"size":"1","0":{"id":"a","score":"1"}})", true, {}},
        {"size beyond the entries", R"({"size":2000000000,"0":{"id":"a","score":"1"}})", true, {1}},
        {"broken entries left out, the others keep their places",
         R"({"size":5,"0":{"id":"a"},"1":{"id":7,"score":"1"},"2":"b","3":{"id":"b","score":"2"},
             "4":{"id":"c","score":"1"}})",
         true,
         {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> ids;
        std::vector<std::string> scores;
        std::vector<int> places;
        // The parser is static and fills the three lists it is given, so the cases run without
        // touching the open screen, whose own request is still unanswered.
        EXPECT_EQ(RangkingScreen::parseRanking(c.body, ids, scores, places), c.answer);
        EXPECT_EQ(places, c.places);
        // The lists run in parallel: index i in each belongs to the same row, so a dropped entry
        // must be missing from all three.
        EXPECT_EQ(ids.size(), c.places.size());
        EXPECT_EQ(scores.size(), c.places.size());
    }
    // The refusal now goes through the screen itself, which must end the loading and show the
    // empty notice instead of rows.
    http.answer(rankingRequest(), 404, R"({"error":"unknown subtopic"})");
    frame();
    EXPECT_FALSE(loading());
    EXPECT_TRUE(rows().empty());
    ASSERT_NE(support::findWidget("kosong"), nullptr);
    EXPECT_TRUE(support::isShown(support::findWidget("kosong")));
    auto* title = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget("subtopik"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "#Tata Surya");
}

TEST_F(RangkingScreenTest, APushedChallengeShowsItsPopupOverTheLoadingRanking) {
    // The ranking request is left unanswered, so the popup has to appear while the overlay is
    // still up.
    director->getEventDispatcher()->dispatchCustomEvent(GcmHelper::NOTIF_GOT_GCM);
    frame();
    ASSERT_NE(screen->getChallengePopup(), nullptr);
    EXPECT_EQ(screen->getChallengePopup()->getParent(), screen);
}

TEST_F(RangkingScreenTest, ThePreviousScreensSnapshotIsTheBackdrop) {
    engine::Texture2D* picture =
        engine::TextureCache::getInstance()->addImage(engine::Image(600, 854), "snapshot");
    engine::Sprite* snapshot = engine::Sprite::createWithTexture(picture);
    snapshot->setPosition(300, 427);
    // The sprite has no parent yet, so this reference keeps it alive until the next ranking screen
    // is built.
    snapshot->retain();
    World::getInstance()->_capturedScene = snapshot;
    // The ranking from SetUp was built before there was a snapshot, so a second one is pushed to
    // pick it up.
    navigation::push(Route::Ranking);
    frame();
    auto* second = support::findNode<RangkingScreen>();
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(second->getChildren().empty());
    // The backdrop has to be the first child so that the rest of the screen is drawn over it.
    auto* backdrop = dynamic_cast<engine::Sprite*>(second->getChildren().front());
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->getTexture(), picture);
    EXPECT_EQ(backdrop->getPosition(), engine::Vec2(300, 427));
    // World is a singleton that outlives this test, so the snapshot must not stay in it for the
    // next screen.
    World::getInstance()->clearCapturedSceneTexture(true);
}

} // namespace
