/*
 * Drives the topic, invitation and report panels inside a running scene with simulated taps and
 * advanced time, and checks their row order, geometry, opened screens and HTTP requests. One
 * loaded menu layout supplies the templates; small builders create a panel, add its rows and then
 * call updateContent, after which a test taps an entry and lets the animations run out. The panels
 * pass their choices to the next screen through the World singleton, so tests set its fields to
 * known values before a tap and read them after it. HTTP and Facebook replies arrive when a test
 * answers the fakes, which makes the order of requests observable.
 */
#include "core/World.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/ui/LayoutLoader.h"
#include "platform/Services.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RouteProbes.h"
#include "support/ScreenRender.h"
#include "support/ScreenTest.h"
#include "ui/GameRowItem.h"
#include "ui/InvitationPanel.h"
#include "ui/ReportPanel.h"
#include "ui/SubInfoPanels.h"
#include "ui/SubTopicItem.h"
#include "ui/TopicPanel.h"
#include "ui/ViewAllButton.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using navigation::Route;

// The main menu's templates, panels in the running scene and probes for every screen a panel
// opens.
class PanelsTest : public ScreenTest {
protected:
    // The fakes are registered before a panel exists, so a panel's requests land in them from the
    // start. The assertion on the layout ends the set-up early when the file does not load, since
    // tmpl() searches inside it.
    void SetUp() override {
        ScreenTest::SetUp();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        // At the design width the scale is 1.25; the geometry below is counted at 1.
        World::getInstance()->_scaleFactor = 1.0f;
        layout = engine::ui::LayoutLoader::loadFile("Brenvia_fin/Menu_topik.json");
        ASSERT_TRUE(layout);
        // A screen opened by a panel shows up in probes.opened, whose last element is the latest
        // one; the tests compare that with the expected route.
        probes.install({Route::MainMenu, Route::Matchup, Route::Result, Route::FriendList,
                        Route::Ranking, Route::Invitation, Route::Report, Route::UserInfo,
                        Route::SubTopicSelect});
    }
    // The services object outlives the fixture while the fakes are its members, so the pointers
    // are cleared before those members are destroyed.
    void TearDown() override {
        platform::services().http = nullptr;
        platform::services().facebook = nullptr;
        ScreenTest::TearDown();
    }

    // A miss is recorded as a test failure but does not stop the test: the caller still gets null
    // and passes it on as the template. The node belongs to the layout and must not be used after
    // it.
    engine::Node* tmpl(const std::string& name) {
        engine::ui::Widget* found = support::findWidget("template_content/" + name, layout.get());
        EXPECT_TRUE(found) << name;
        return found;
    }
    // The panel joins the running scene before initPanel gives it its header and info templates.
    // The result is a plain pointer to a child of the scene, so it should not be used once the
    // panel has been removed.
    template <class Panel> Panel* panel() {
        Panel* made = Panel::create();
        made->setPosition(20, 60);
        scene->addChild(made);
        made->initPanel("Judul", tmpl("bg_topic_atas"), tmpl("info_sub_topic"), "",
                        engine::Color3B{33, 150, 243});
        return made;
    }
    // Each name's place in the vector becomes its row index. updateContent comes after the last
    // add, and with false the final geometry can be read at once, without advancing time.
    TopicPanel* subtopics(const std::vector<std::string>& names) {
        TopicPanel* made = panel<TopicPanel>();
        for (std::size_t i = 0; i < names.size(); ++i) {
            made->addSubTopic(names[i], "info", static_cast<int>(i), tmpl("promo_topic"), "", "");
        }
        made->updateContent(false);
        return made;
    }
    // The player and topic lists are filled to the length of ids, because the panel stops at the
    // shortest of the three. The final true asks for the short list, which ends in a view-all
    // button when there are more ids than it shows; false keeps a row for each game.
    InvitationPanel* invitations(const std::vector<std::string>& ids) {
        InvitationPanel* made = panel<InvitationPanel>();
        made->addInvitations(ids, std::vector<std::string>(ids.size(), "100003"),
                             std::vector<std::string>(ids.size(), "Tata Surya"),
                             tmpl("promo_topic"), tmpl("topic_button"), true);
        made->updateContent(false);
        return made;
    }
    // Works as invitations() does, with a different player and topic, so that a test can tell from
    // World which kind of panel wrote a value.
    ReportPanel* reports(const std::vector<std::string>& ids) {
        ReportPanel* made = panel<ReportPanel>();
        made->addReports(ids, std::vector<std::string>(ids.size(), "100005"),
                         std::vector<std::string>(ids.size(), "Geometri"), tmpl("promo_topic"),
                         tmpl("topic_button"), true);
        made->updateContent(false);
        return made;
    }
    // A tap on an entry, then the animations to their end.
    void tapEntry(ResizeablePanel* on, std::size_t position) {
        // The position counts an open sub-panel as an entry: in "ASBCD" the row C is at 3, not 2.
        support::tapAt(support::centreOf(on->getItems().at(position)));
        settle();
    }
    // Half a second is well beyond the 0.2 s that the panel animations take.
    void settle() { director->advance(0.5); }
    // What the list holds, one letter a row ("S" for the sub-panel).
    std::string shape(const ResizeablePanel* on) {
        // Rows are told apart by the first letter of their names, so a test that uses this needs
        // names with different initials, none of them S. A, its open sub-panel and B read "ASB".
        std::string out;
        for (TopicContentItem* item : on->getItems()) {
            out += dynamic_cast<TwoButtonSubPanel*>(item) ? "S" : item->getName().substr(0, 1);
        }
        return out;
    }

    FakeHttpClient http;
    FakeFacebookBridge facebook;
    // Holds the layout for the whole test, since the templates handed to the panels are nodes
    // inside it.
    engine::RefPtr<engine::ui::Widget> layout;
    RouteProbes probes;
};

TEST_F(PanelsTest, EmptyPanelIsOneHigh) {
    TopicPanel* empty = subtopics({});
    // With no rows the height is 1, not 0, and the bottom margin of 15 that a filled list gets is
    // not added either.
    EXPECT_FLOAT_EQ(empty->getContentHeight(), 1.0f);
    EXPECT_FLOAT_EQ(empty->getHeight(), 1.0f);
    EXPECT_FLOAT_EQ(empty->getContentSize().height, 56.0f + 1.0f);
}

TEST_F(PanelsTest, RowsHangBelowTheHeaderOneSpacingApart) {
    TopicPanel* three = subtopics({"A", "B", "C"});
    ASSERT_EQ(three->getItems().size(), 3u);
    // Rows 96 high, spacing 10 at scale 1.
    for (std::size_t n = 0; n < 3; ++n) {
        // One step is 96 + 10 = 106, so the three rows sit at -106, -212 and -318, measured down
        // from the holder.
        EXPECT_FLOAT_EQ(three->getItems()[n]->getPositionY(), -(n + 1.0f) * 106.0f) << n;
        // A row of 540 centred in a panel of 560 leaves 10 on each side.
        EXPECT_FLOAT_EQ(three->getItems()[n]->getPositionX(), (560.0f - 540.0f) / 2) << n;
    }
    // The three steps make 318 and the margin under the last row adds 15, which gives the 333 used
    // below. The header's 56 counts in the content size but not in getHeight().
    EXPECT_FLOAT_EQ(three->getHeight(), 3 * 106.0f + 15.0f);
    EXPECT_FLOAT_EQ(three->getContentSize().height, 56.0f + 333.0f);
    // The header sits on top, the body and the rows hang from 2 above its bottom edge.
    EXPECT_FLOAT_EQ(three->getHeader()->getPositionY(), 333.0f);
    EXPECT_FLOAT_EQ(three->getBody()->getPositionY(), 335.0f);
    EXPECT_FLOAT_EQ(three->getItemHolder()->getPositionY(), 335.0f);

    // The scale stretches the gaps but not the rows: the step becomes 96 + 20 = 116 and the bottom
    // margin 30, so the third row sits at -348 and the height is 378. The call to updateContent is
    // what applies the new scale to rows that already exist.
    World::getInstance()->_scaleFactor = 2.0f;
    three->updateContent(false);
    EXPECT_FLOAT_EQ(three->getItems()[2]->getPositionY(), -3 * 116.0f);
    EXPECT_FLOAT_EQ(three->getHeight(), 3 * 116.0f + 30.0f);
}

TEST_F(PanelsTest, OneSubPanelAtATime) {
    TopicPanel* list = subtopics({"A", "B", "C", "D"});
    // Opening A inserts its sub-panel right behind it, at list position 1, and pushes B, C and D
    // one place down.
    tapEntry(list, 0);
    EXPECT_EQ(shape(list), "ASBCD");
    EXPECT_EQ(list->getOpenSubInfoIndex(), 1);
    EXPECT_TRUE(list->getItems()[0]->isExpanded());

    // C sits at list position 3; A's sub-panel closes first, so C moves up to 2 and its own
    // sub-panel goes to 3, directly under it.
    tapEntry(list, 3);
    EXPECT_EQ(shape(list), "ABCSD");
    EXPECT_EQ(list->getOpenSubInfoIndex(), 3);
    EXPECT_FALSE(list->getItems()[0]->isExpanded());
    EXPECT_TRUE(list->getItems()[2]->isExpanded());
    for (std::size_t n = 0; n < 5; ++n) {
        // Closing one sub-panel and opening another shifts entries both ways, so the index stored
        // in each entry has to be renumbered to match its place in the list.
        EXPECT_EQ(list->getItems()[n]->getIndex(), static_cast<int>(n));
        EXPECT_FLOAT_EQ(list->getItems()[n]->getPositionY(), -(n + 1.0f) * 106.0f) << n;
    }
    // An open sub-panel takes the same step as a row: four rows and one sub-panel make 5 * 106 +
    // 15 = 545.
    EXPECT_FLOAT_EQ(list->getHeight(), 5 * 106.0f + 15.0f);
    // Only the open sub-panel is left in the holder.
    int subPanels = 0;
    // The holder is counted separately because a closing sub-panel leaves the item list at once
    // but stays a child of the holder until its slide ends.
    for (engine::Node* child : list->getItemHolder()->getChildren()) {
        subPanels += dynamic_cast<TwoButtonSubPanel*>(child) ? 1 : 0;
    }
    EXPECT_EQ(subPanels, 1);
}

TEST_F(PanelsTest, TappingAnOpenRowSlidesItsSubPanelAway) {
    TopicPanel* list = subtopics({"A", "B"});
    tapEntry(list, 0);
    TopicContentItem* sub = list->getItems()[1];
    // Keeps the sub-panel alive after the list and the holder have let go of it; without this
    // reference the last getParent() call could read a destroyed object.
    const engine::RefPtr<TopicContentItem> watch(sub);

    // Taps directly instead of through tapEntry, which would settle and skip the moments that are
    // checked next.
    support::tapAt(support::centreOf(list->getItems()[0]));
    EXPECT_EQ(shape(list), "AB");
    EXPECT_EQ(list->getOpenSubInfoIndex(), ResizeablePanel::NO_SUB_INFO);
    EXPECT_FALSE(list->getItems()[0]->isExpanded());
    // Still on screen while it slides up under its row, gone after 0.2 s.
    EXPECT_EQ(sub->getParent(), list->getItemHolder());
    // Half way through the slide the sub-panel has already risen above -212, its place as the
    // second entry.
    director->advance(0.1);
    EXPECT_EQ(sub->getParent(), list->getItemHolder());
    EXPECT_GT(sub->getPositionY(), -2 * 106.0f);
    // Brings the total to 0.25 s, just past the end of the 0.2 s slide.
    director->advance(0.15);
    EXPECT_EQ(sub->getParent(), nullptr);
    settle();
    EXPECT_FLOAT_EQ(list->getHeight(), 2 * 106.0f + 15.0f);
}

TEST_F(PanelsTest, HeightAnimationLandsOnItsTargetAndRestacksEveryStep) {
    TopicPanel* list = subtopics({"A", "B"});
    // Counts the event that asks the surrounding list to lay itself out again.
    int restacks = 0;
    engine::EventListenerCustom* listener = director->getEventDispatcher()->addCustomEventListener(
        "update_scrollview", [&](engine::EventCustom*) { ++restacks; });
    list->getBody()->setContentSize({560, 100});
    tapEntry(list, 0);
    EXPECT_FALSE(list->isAnimating());
    EXPECT_FLOAT_EQ(list->getHeight(), 3 * 106.0f + 15.0f);
    EXPECT_FLOAT_EQ(list->getContentSize().height, 56.0f + 333.0f);
    // 0.2 s at 60 frames a second, one event a frame.
    EXPECT_GE(restacks, 12);
    EXPECT_LE(restacks, 14);
    // The callback refers to the local counter, so the listener has to go before the test returns.
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(PanelsTest, ShortListsEndWithLihatSemua) {
    // The limit is two rows for invitations and four for reports. Each kind is tried exactly at
    // its limit, where no button appears, and one above it, where the surplus game gives way to
    // the button.
    struct Case {
        const char* name;
        std::size_t given;
        bool report;
        std::size_t rows;
        bool viewAll;
    };
    for (const Case& c :
         {Case{"three invitations", 3, false, 2, true}, Case{"two invitations", 2, false, 2, false},
          Case{"five reports", 5, true, 4, true}, Case{"four reports", 4, true, 4, false}}) {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < c.given; ++i) {
            ids.push_back("game:" + std::to_string(1001 + i));
        }
        GameListPanel* list = c.report ? static_cast<GameListPanel*>(reports(ids))
                                       : static_cast<GameListPanel*>(invitations(ids));
        const auto& items = list->getItems();
        // The button is an entry of the list as well: three invitations give two rows and the
        // button, three items in all.
        ASSERT_EQ(items.size(), c.rows + (c.viewAll ? 1 : 0)) << c.name;
        for (std::size_t i = 0; i < c.rows; ++i) {
            EXPECT_TRUE(dynamic_cast<GameRowItem*>(items[i])) << c.name;
        }
        // Looks at the last item whether or not a button is expected, so a button that appears at
        // the limit fails the test too.
        auto* button = dynamic_cast<ViewAllButton*>(items.back());
        EXPECT_EQ(button != nullptr, c.viewAll) << c.name;
        // The full list of ids is kept only when there is a button that has to hand it on.
        EXPECT_EQ(list->_allIds.size(), c.viewAll ? c.given : 0u) << c.name;
        if (button) {
            EXPECT_EQ(button->getName(), "Lihat Semua");
            support::tapAt(support::centreOf(button));
            // The tap passes on everything given to the panel, not just the visible rows: with two
            // rows shown out of three, the first two lists still hold three entries each. The ids
            // keep their "game:" prefix here.
            const auto& lists = c.report ? World::getInstance()->_reportLists
                                         : World::getInstance()->_invitationLists;
            EXPECT_EQ(lists[0], ids) << c.name;
            EXPECT_EQ(lists[1].size(), c.given) << c.name;
            EXPECT_TRUE(lists[3].empty()) << c.name;
            EXPECT_EQ(probes.opened.back(), c.report ? Route::Report : Route::Invitation);
            // Going back, with a frame for the change to take effect, puts the panel's scene on
            // screen again before the next case adds its own panel.
            navigation::pop();
            frame();
        }
        list->removeFromParent();
    }
}

TEST_F(PanelsTest, ListsOfUnequalLengthStopAtTheShortest) {
    InvitationPanel* list = panel<InvitationPanel>();
    list->addInvitations({"game:1", "game:2", "game:3"}, {"100003"}, {"Geometri", "Pecahan"},
                         tmpl("promo_topic"), tmpl("topic_button"), false);
    // The lists have 3, 1 and 2 entries, so one row is built, and the games without a player or
    // topic are left out.
    ASSERT_EQ(list->getItems().size(), 1u);
    EXPECT_EQ(static_cast<GameRowItem*>(list->getItems()[0])->getPlayerId(), "100003");
}

TEST_F(PanelsTest, SubPanelButtonsOpenTheirScreens) {
    // The button field is an index into the array of widget names used further down. A mode of -1
    // stands for a button that leaves the game mode untouched, because each case starts from that
    // value.
    struct Case {
        const char* name;
        int button;
        Route route;
        int mode;
    };
    World* world = World::getInstance();
    for (const Case& c : {Case{"terima", 0, Route::Matchup, 1}, Case{"ulang", 0, Route::Matchup, 3},
                          Case{"tinjau", 1, Route::Result, -1}}) {
        const bool report = std::string(c.name) != "terima";
        // World keeps its values from one case to the next, so both fields are reset; otherwise an
        // earlier tap could satisfy a later check.
        world->_gameMode = -1;
        world->_showSavedResult = false;
        GameListPanel* list = report ? static_cast<GameListPanel*>(reports({"1234"}))
                                     : static_cast<GameListPanel*>(invitations({"game:1234"}));
        tapEntry(list, 0);
        auto* sub = dynamic_cast<TwoButtonSubPanel*>(list->getItems().at(1));
        ASSERT_TRUE(sub) << c.name;
        const char* names[] = {"mulai_button", "ranking_button"};
        ASSERT_TRUE(support::tap(names[c.button], sub)) << c.name;
        EXPECT_EQ(probes.opened.back(), c.route) << c.name;
        EXPECT_EQ(world->_gameMode, c.mode) << c.name;
        // The invitation was added as "game:1234" and the report as "1234". Both must arrive as
        // the bare number.
        EXPECT_EQ(world->_gameId, "1234") << c.name;
        EXPECT_EQ(world->_opponentId, report ? "100005" : "100003") << c.name;
        EXPECT_EQ(world->_topicName, report ? "Geometri" : "Tata Surya") << c.name;
        EXPECT_EQ(world->_showSavedResult, c.route == Route::Result) << c.name;
        frame();
        // Each case ends on a fresh scene, and the fixture's member is updated as well, because
        // panel() adds to whatever scene points to.
        scene = engine::Scene::create();
        director->replaceScene(scene);
        frame();
    }
}

TEST_F(PanelsTest, SubTopicButtonsStartAMatchOrShowTheRanking) {
    World* world = World::getInstance();
    TopicPanel* list = subtopics({"Tata Surya", "Geometri"});
    tapEntry(list, 1);
    // Geometri is entry 1, so its sub-panel is entry 2.
    ASSERT_TRUE(support::tap("ranking_button", list->getItems().at(2)));
    EXPECT_EQ(probes.opened.back(), Route::Ranking);
    EXPECT_EQ(world->_topicName, "Geometri");
    EXPECT_FALSE(world->_isSideA);
    // The sub-panel is still open after going back, which lets the same one be used for its other
    // button.
    navigation::pop();
    frame();

    ASSERT_TRUE(support::tap("mulai_button", list->getItems().at(2)));
    EXPECT_EQ(probes.opened.back(), Route::FriendList);
    EXPECT_EQ(world->_gameMode, 3);
    EXPECT_EQ(world->_topicName, "Geometri");
}

// "Lawan Acak" sits between the friend challenge and the ranking, the three sharing the row of
// the template's two buttons; it asks the match set-up for a random opponent.
TEST_F(PanelsTest, SubTopicPanelOffersARandomOpponentBetweenItsTwoButtons) {
    World* world = World::getInstance();
    TopicPanel* list = subtopics({"Tata Surya", "Geometri"});
    tapEntry(list, 0);
    engine::Node* sub = list->getItems().at(1);
    const char* order[] = {"mulai_button", "acak_button", "ranking_button"};
    // Right edge of the previous button. It starts at 0, so the first button has to keep a gap to
    // the panel's own edge as well.
    float right = 0.0f;
    for (const char* name : order) {
        engine::ui::Widget* button = support::findWidget(name, sub);
        ASSERT_TRUE(button) << name;
        const float width = button->getContentSize().width;
        // The position refers to the anchor, so the left edge is found by taking off the anchored
        // share of the width: a button 150 wide at 200 with anchor 0.5 begins at 125.
        const float left = button->getPositionX() - width * button->getAnchorPoint().x;
        EXPECT_GT(left, right) << name << " keeps a gap to the button before it";
        EXPECT_GT(width, 140.0f) << name;
        EXPECT_LE(left + width, sub->getContentSize().width) << name;
        right = left + width;
        for (engine::Node* child : button->getChildren()) {
            EXPECT_NEAR(child->getPositionX(), width * 0.5f, 1.0f) << name << " label centred";
        }
    }
    auto* random = support::findWidget("acak_button", sub);
    // A single child is required, so that the label checked next is all the text the button
    // carries.
    ASSERT_EQ(random->getChildrenCount(), 1u);
    auto* label = dynamic_cast<engine::Label*>(random->getChildren().front());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getString(), SubTopicInfoPanel::RANDOM_OPPONENT_TEXT);
    EXPECT_TRUE(support::renderRunningScreen("subtopic_info_random_opponent.png"));

    InvitationPanel* games = invitations({"game:1234"});
    tapEntry(games, 0);
    EXPECT_FALSE(support::findWidget("acak_button", games->getItems().at(1)))
        << "only a subtopic's panel offers it";
    // panel() puts both panels at the same place, so this one goes before the topic panel is used
    // again.
    games->removeFromParent();

    // Starts from a value other than the expected 0, so that the check below proves the tap set
    // it.
    world->_gameMode = 3;
    ASSERT_TRUE(support::tap("acak_button", sub));
    ASSERT_FALSE(probes.opened.empty());
    EXPECT_EQ(probes.opened.back(), Route::Matchup);
    EXPECT_EQ(world->_gameMode, 0);
    EXPECT_EQ(world->_topicName, "Tata Surya");
}

TEST_F(PanelsTest, ResultsRowsNameTheOtherPlayerAndTheOutcomeReadOneAtATime) {
    // Outcomes are remembered beyond the life of a panel. They are dropped here and at the end, so
    // this test neither starts from results of another nor leaves its own behind.
    ReportPanel::forgetResults();
    World* world = World::getInstance();
    world->_userId = "100001";
    const std::vector<std::string> games = {"11", "12", "13", "14", "15"};
    // Used for several panels with the same games, so that what a later one shows at once can only
    // come from remembered results. The false at the end keeps rows for all five games.
    const auto build = [&] {
        ReportPanel* made = panel<ReportPanel>();
        made->addReports(games, {"100003", "100005", "a", "100003", "100005"},
                         std::vector<std::string>(games.size(), "Geometri"), tmpl("promo_topic"),
                         tmpl("topic_button"), false);
        made->updateContent(false);
        return made;
    };
    const auto line = [](ReportPanel* on, std::size_t row) {
        return static_cast<ReportItem*>(on->getItems().at(row))->getInfoText();
    };
    ReportPanel* list = build();
    EXPECT_EQ(line(list, 0), world->getSubInfoData("Geometri")) << "nothing known yet";
    // The other players' names, in any order.
    for (const auto& [key, pending] : std::map(facebook.pending)) {
        if (pending.path == "/a") {
            continue;
        }
        const char* name = pending.path == "/100003" ? "Siti" : "Rudi";
        facebook.answer(key, 0,
                        std::string(R"({"first_name":")") + name + R"(","last_name":"Nurhaliza"})");
    }
    // The last name is cut to its initial.
    EXPECT_EQ(line(list, 0), "Lawan: Siti N.");
    // A higher first score reads Menang, a lower one Kalah and equal scores Seri. The third line
    // lacks a name since none was supplied. Status 409 shows that the game still waits for the
    // other player, and 404 falls back to the line shown before any result. The escaped bytes are
    // the UTF-8 middle dot.
    const struct {
        long status;
        const char* body;
        const char* line;
    } replies[] = {
        {200, R"({"player_a_score":"190","player_b_score":"120"})",
         "Siti N. \xC2\xB7 Menang 190 - 120"},
        {200, R"({"player_a_score":"35","player_b_score":"215"})",
         "Rudi N. \xC2\xB7 Kalah 35 - 215"},
        {200, R"({"player_a_score":"80","player_b_score":"80"})", "Seri 80 - 80"},
        {409, R"({"error":"game is not finished"})", "Siti N. \xC2\xB7 Menunggu lawan"},
        {404, R"({"error":"unknown game"})", "Lawan: Rudi N."},
    };
    // The next read is sent only after the previous one has been answered, whether it succeeded or
    // failed, so before row 2 is answered exactly three requests exist.
    for (std::size_t row = 0; row < games.size(); ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(http.sent.size(), row + 1) << "one read at a time";
        EXPECT_EQ(http.sent[row]->url,
                  world->getServerAddress("/api/loadresultdata/player/100001/" + games[row]));
        http.answer(http.sent[row], replies[row].status, replies[row].body);
        EXPECT_EQ(line(list, row), replies[row].line);
    }

    // The next panel shows the outcomes that no longer change at once and reads the others.
    list->removeFromParent();
    frame();
    http.sent.clear();
    ReportPanel* again = build();
    EXPECT_EQ(line(again, 1), "Kalah 35 - 215") << "known before the name";
    // Games 11 to 13 are finished and need no read. Game 14 was still waiting, so it comes first,
    // and 15 has to wait for its answer.
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url, world->getServerAddress("/api/loadresultdata/player/100001/14"));

    // Keeps hold of this request, since building another panel may add to the list of sent ones.
    const auto againRead = http.sent[0];

    // The other player of these games saw them end otherwise: nothing is known for him.
    world->_userId = "100003";
    ReportPanel* theirs = build();
    EXPECT_EQ(line(theirs, 1), world->getSubInfoData("Geometri"));
    theirs->removeFromParent();
    world->_userId = "100001";

    // "Tinjau" reads the same result: the panel's own read goes first.
    tapEntry(again, 0);
    ASSERT_TRUE(support::tap("ranking_button", again->getItems().at(1)));
    EXPECT_TRUE(http.wasCancelled(againRead));
    EXPECT_EQ(probes.opened.back(), Route::Result);
    ReportPanel::forgetResults();
}

TEST_F(PanelsTest, RefusingTakesTheInvitationOutOfTheCacheAndRebuildsTheMenu) {
    World* world = World::getInstance();
    world->_userId = "100001";
    // The three invitation arrays run in parallel, and the refused game is the second entry in
    // each. The unrelated key shows that the rest of the cached text survives the edit.
    world->_mainMenuData = R"({"invitations":["game:77","game:1234"],)"
                           R"("invitationPlayerIds":["a","100003"],)"
                           R"("invitationTopicNames":["Pecahan","Tata Surya"],"other":1})";
    int loading = 0;
    engine::EventListenerCustom* listener = director->getEventDispatcher()->addCustomEventListener(
        "start_loading", [&](engine::EventCustom*) { ++loading; });

    InvitationPanel* list = invitations({"game:1234"});
    // The row holds the id without its prefix, while the cache stores "game:1234", so the removal
    // has to match the two forms.
    EXPECT_EQ(static_cast<GameRowItem*>(list->getItems()[0])->getGameId(), "1234");
    tapEntry(list, 0);
    ASSERT_TRUE(support::tap("ranking_button", list->getItems().at(1)));

    // All this happens before any reply: the loading event is sent once, the entry is cut from all
    // three arrays and the delete request is on its way.
    EXPECT_EQ(loading, 1);
    EXPECT_EQ(world->_mainMenuData, R"({"invitations":["game:77"],"invitationPlayerIds":["a"],)"
                                    R"("invitationTopicNames":["Pecahan"],"other":1})");
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0]->url,
              world->getServerAddress("/api/game/delete/invitation/1234/player/100001"));
    EXPECT_EQ(http.sent[0]->method, platform::HttpMethod::Post);
    EXPECT_NE(http.sent[0]->body.find("\"nonce\""), std::string::npos);

    // The reply is not read: a refusal of the server rebuilds the menu as well.
    http.answerLast(200, R"({"error":"not an invitation"})");
    // The frame lets the scene change take effect before the running screen is looked up.
    frame();
    EXPECT_TRUE(RouteProbes::isRunning(Route::MainMenu));
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(PanelsTest, RefusingAnInvitationTheCacheDoesNotHoldStillSendsTheDelete) {
    World* world = World::getInstance();
    world->_mainMenuData = "";
    InvitationPanel* list = invitations({"game:55"});
    // Calls the handler directly with the bare id, so no sub-panel needs to be open.
    list->onTolakClicked("55");
    EXPECT_EQ(world->_mainMenuData, "");
    ASSERT_EQ(http.sent.size(), 1u);
    http.answerLast(200, R"({"success":true})");
    frame();
    EXPECT_TRUE(RouteProbes::isRunning(Route::MainMenu));
}

TEST_F(PanelsTest, APanelThatGoesCancelsItsRefusal) {
    InvitationPanel* list = invitations({"game:55"});
    list->onTolakClicked("55");
    ASSERT_EQ(http.sent.size(), 1u);
    list->removeFromParent();
    frame();
    // Removing the panel cancels its request. The reply sent afterwards must have no effect, or a
    // panel that is gone would still open the main menu.
    EXPECT_TRUE(http.wasCancelled(http.sent[0]));
    http.answerLast(200, "{}");
    frame();
    EXPECT_TRUE(probes.opened.empty());
}

TEST_F(PanelsTest, PanelsWithoutTemplatesStayEmpty) {
    TopicPanel* list = panel<TopicPanel>();
    // A null template makes each of these calls add nothing, for plain rows, invitation rows and
    // the view-all button alike.
    list->addSubTopic("A", "", 0, nullptr, "", "");
    list->addTopicItem("B", 0, "", nullptr);
    InvitationPanel* games = panel<InvitationPanel>();
    games->addInvitation("1", "a", "Geometri", "", 0, nullptr);
    games->addViewAllButton("Lihat Semua", "", 0, nullptr);
    EXPECT_TRUE(list->getItems().empty());
    EXPECT_TRUE(games->getItems().empty());

    // Without an info template a row cannot open.
    TopicPanel* closed = TopicPanel::create();
    scene->addChild(closed);
    closed->initPanel("Judul", tmpl("bg_topic_atas"), nullptr, "", {});
    closed->addSubTopic("A", "", 0, tmpl("promo_topic"), "", "");
    closed->updateContent(false);
    tapEntry(closed, 0);
    // The row itself has a template and is therefore built; the tap on it inserts nothing and
    // leaves it marked as closed.
    EXPECT_EQ(closed->getItems().size(), 1u);
    EXPECT_FALSE(closed->getItems()[0]->isExpanded());
}

} // namespace
