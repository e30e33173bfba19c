/*
 * Opens the all-games screen for invitations and for reports over a plain scene and checks its
 * rows, the sub-panel under a tapped row and where the panel's buttons lead. The lists are put
 * into the shared World before the route is pushed, because the screen builds its rows from there.
 * A choice writes the mode, game, opponent and topic back into the World, and route probes show
 * which screen was opened. Tapping a row starts an animation, so the tests let 0.3 seconds pass
 * before they use its panel.
 */
#include "screens/GameListState.h"
#include "core/World.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TextBMFont.h"
#include "platform/Services.h"
#include "services/GcmHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RouteProbe.h"
#include "support/ScreenTest.h"
#include "ui/GameRowItem.h"
#include "ui/InvitationPanel.h"
#include "ui/ReportPanel.h"
#include "ui/SubInfoPanels.h"
#include "ui/ViewAllButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using navigation::Route;

// Builds parallel lists in which index i describes one game: ids, players, topics, and a fourth
// list left empty. For i = 1 and prefix "game:" that is "game:1002", "2002" and "Geometri"; even
// indexes get "Tata Surya".
std::array<std::vector<std::string>, 4> games(int count, const std::string& idPrefix) {
    std::array<std::vector<std::string>, 4> lists;
    for (int i = 0; i < count; ++i) {
        lists[0].push_back(idPrefix + std::to_string(1001 + i));
        lists[1].push_back(std::to_string(2001 + i));
        lists[2].push_back(i % 2 ? "Geometri" : "Tata Surya");
    }
    return lists;
}

// An all-games screen pushed over a plain screen, with probes for where its rows lead.
class GameListStateTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        for (Route route : {Route::Matchup, Route::Result, Route::MainMenu, Route::Options}) {
            support::probeRoute(route);
        }
        World::getInstance()->_userId = "1001";
        // Remembered before anything is pushed, so the back tests can check that this very scene
        // returns and not a new one.
        below = director->getRunningScene();
    }
    void TearDown() override {
        ScreenTest::TearDown();
        platform::services().http = nullptr;
        platform::services().facebook = nullptr;
    }

    // Searches the whole running scene from the top down, parents before children, so the result
    // follows the order in which the rows were added.
    template <class Row> std::vector<Row*> rows() {
        std::vector<Row*> found;
        collect(director->getRunningScene(), found);
        return found;
    }
    template <class Row> static void collect(engine::Node* node, std::vector<Row*>& found) {
        // The cast also matches derived classes, and the search goes on below a match, so nested
        // items of the same type would be found too.
        if (auto* row = dynamic_cast<Row*>(node)) {
            found.push_back(row);
        }
        for (engine::Node* child : node->getChildren()) {
            collect(child, found);
        }
    }
    static void tapNode(engine::Node* node) {
        engine::ui::Layout::layoutAncestors(node);
        support::tapAt(support::centreOf(node));
    }
    // Taps a row, waits for its sub-panel, then taps the sub-panel's button 0 or 1.
    void chooseAction(engine::Node* row, int button) {
        tapNode(row);
        support::advanceUntil([] { return false; }, 0.3);
        auto panels = rows<TwoButtonSubPanel>();
        ASSERT_EQ(panels.size(), 1u);
        engine::ui::Widget* widget =
            support::findWidget(button == 0 ? "mulai_button" : "ranking_button", panels[0]);
        ASSERT_NE(widget, nullptr);
        tapNode(widget);
        frame();
    }

    FakeHttpClient http;
    FakeFacebookBridge facebook;
    engine::Scene* below = nullptr;
};

TEST_F(GameListStateTest, FiveInvitationsShowFiveRowsAndNoViewAll) {
    World* world = World::getInstance();
    world->_invitationLists = games(5, "game:");
    // Set on purpose, as opening the list has to clear it; left on, it would carry over to the
    // next result screen.
    world->_showSavedResult = true;
    ASSERT_TRUE(navigation::push(Route::Invitation));
    frame();
    EXPECT_FALSE(world->_showSavedResult) << "a flag left from an earlier review is cleared";
    const auto built = rows<InvitationItem>();
    ASSERT_EQ(built.size(), 5u);
    // The stored id is "game:1001"; the row gives it without the prefix.
    EXPECT_EQ(built[0]->getGameId(), "1001");
    EXPECT_EQ(built[4]->getPlayerId(), "2005");
    EXPECT_TRUE(rows<ViewAllButton>().empty());
    auto* title = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget("Header/Logo"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "Giliranmu");
    EXPECT_EQ(facebook.pending.size(), 5u) << "each row asks for its player's photo";

    // Opening another row's sub-panel closes the first one.
    tapNode(built[0]);
    support::advanceUntil([] { return false; }, 0.3);
    tapNode(built[3]);
    support::advanceUntil([] { return false; }, 0.3);
    EXPECT_EQ(rows<InvitationSubItem>().size(), 1u);
}

TEST_F(GameListStateTest, TerimaPlaysTheStoredGameInModeOne) {
    World* world = World::getInstance();
    world->_invitationLists = games(3, "game:");
    ASSERT_TRUE(navigation::push(Route::Invitation));
    frame();
    chooseAction(rows<InvitationItem>()[1], 0);
    EXPECT_EQ(support::runningProbe(), "Matchup");
    EXPECT_EQ(world->_gameMode, 1);
    EXPECT_EQ(world->_gameId, "1002");
    EXPECT_EQ(world->_opponentId, "2002");
    EXPECT_EQ(world->_topicName, "Geometri");
    // The push had made two scenes. Starting the match replaces the whole stack and not just the
    // top, so one is left.
    EXPECT_EQ(director->getSceneStackSize(), 1u) << "the replace drops the menu below";
}

TEST_F(GameListStateTest, TinjauShowsTheStoredResultAndUlangChallengesAgain) {
    World* world = World::getInstance();
    world->_reportLists = games(6, "");
    ASSERT_TRUE(navigation::push(Route::Report));
    frame();
    ASSERT_EQ(rows<ReportItem>().size(), 6u);
    EXPECT_TRUE(rows<ViewAllButton>().empty());
    // The last of six rows, i = 5, stands for game 1006 and player 2006. Button 1 opens the stored
    // result, and the flag tells that screen to show it.
    chooseAction(rows<ReportItem>()[5], 1);
    EXPECT_EQ(support::runningProbe(), "Result");
    EXPECT_TRUE(world->_showSavedResult);
    EXPECT_EQ(world->_gameId, "1006");
    EXPECT_EQ(world->_opponentId, "2006");

    world->_showSavedResult = false;
    ASSERT_TRUE(navigation::push(Route::Report));
    frame();
    // Button 0 of a report starts a new challenge in mode 3 against the same player on the same
    // topic, unlike an invitation, where it plays the stored game in mode 1.
    chooseAction(rows<ReportItem>()[0], 0);
    EXPECT_EQ(support::runningProbe(), "Matchup");
    EXPECT_EQ(world->_gameMode, 3);
    EXPECT_EQ(world->_opponentId, "2001");
    EXPECT_EQ(world->_topicName, "Tata Surya");
}

// Each way back is tried on both routes with empty lists. The panel must still exist, without
// items and with a content height of 1, not 0.
TEST_F(GameListStateTest, EmptyListsGiveAnEmptyPanelAndTheBackKeyReturns) {
    for (const support::BackWay& back : support::BACK_WAYS) {
        for (Route route : {Route::Invitation, Route::Report}) {
            SCOPED_TRACE(std::string(navigation::routeName(route)) + ", " + back.name);
            World::getInstance()->_invitationLists = {};
            World::getInstance()->_reportLists = {};
            ASSERT_TRUE(navigation::push(route));
            frame();
            auto* screen = support::findNode<GameListState>();
            ASSERT_NE(screen, nullptr);
            ASSERT_NE(screen->getPanel(), nullptr);
            EXPECT_TRUE(screen->getPanel()->getItems().empty());
            EXPECT_FLOAT_EQ(screen->getPanel()->getContentHeight(), 1.0f);
            EXPECT_EQ(support::findWidget("gbr_sub"), nullptr) << "the banner holder is removed";
            ASSERT_TRUE(back.go());
            frame();
            EXPECT_EQ(director->getRunningScene(), below);
        }
    }
}

TEST_F(GameListStateTest, APushedChallengeShowsItsPopup) {
    ASSERT_TRUE(navigation::push(Route::Report));
    frame();
    auto* screen = support::findNode<GameListState>();
    // Sends the notification event itself, without a message, so this covers the screen's
    // listening and not the reading of a challenge.
    director->getEventDispatcher()->dispatchCustomEvent(GcmHelper::NOTIF_GOT_GCM);
    frame();
    ASSERT_NE(screen->getChallengePopup(), nullptr);
}

} // namespace
