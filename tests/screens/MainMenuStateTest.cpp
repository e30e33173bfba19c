/*
 * Runs the main menu on a recorded server reply with fake services and checks what its list shows,
 * when the loading overlay leaves and where taps lead. start() opens the menu; loaded() also
 * answers the menu request, the pictures and the players' photos, in an order that follows from
 * one reply starting the next downloads. World keeps the last good reply, so the content and age
 * of _mainMenuData decide whether a new menu asks the server. Probes replace the neighbouring
 * screens, and list entries are scrolled into view before they are tapped at their laid-out
 * position.
 */
#include "screens/MainMenuState.h"

#include "engine/2d/Label.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Button.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "platform/Services.h"
#include "platform/plugin/PluginManager.h"
#include "screens/GameListState.h"
#include "screens/IChallengePopupHandler.h"
#include "screens/NoConnectionState.h"
#include "services/AdHelper.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "support/FakeFacebookBridge.h"
#include "support/FakeHttpClient.h"
#include "support/RecordingDevice.h"
#include "support/RecordingPlugin.h"
#include "support/RouteProbes.h"
#include "support/ScreenRender.h"
#include "support/ScreenTest.h"
#include "ui/GameRowItem.h"
#include "ui/InvitationPanel.h"
#include "ui/ReportPanel.h"
#include "ui/SubInfoPanels.h"
#include "ui/TopicItem.h"
#include "ui/TopicPanel.h"
#include "ui/TouchableSprite.h"
#include "ui/ViewAllButton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace {

using navigation::Route;

// A file that cannot be opened gives an empty string and no error, so a missing fixture shows up
// as an empty reply or picture. Binary mode keeps image bytes unchanged.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The development server's reply for a player with three invitations, five finished games and
// three favourite subtopics (tests/screens/fixtures/record_main_menu.js).
std::string recordedReply() {
    return readFile(std::string(BRENVIA_SOURCE_DIR) +
                    "/tests/screens/fixtures/main_menu_reply.json");
}

// The picture the development server serves under the URL's file name.
std::string servedPicture(const std::string& url) {
    // A name without a slash works too: rfind then gives npos, and adding 1 wraps to 0, so the
    // whole string is kept. The cached-reply test passes plain file names this way.
    const std::string name = url.substr(url.rfind('/') + 1);
    // The folders are searched in this order and the first file of that name wins.
    for (const char* folder : {"icon_topic", "iklan", "fb"}) {
        const std::string path =
            std::string(BRENVIA_SOURCE_DIR) + "/devserver/content/" + folder + "/" + name;
        if (std::filesystem::exists(path)) {
            return readFile(path);
        }
    }
    // No folder has the picture; answerPictures still sends status 200, with an empty body.
    return "";
}

const char* kChallenge = R"({"action":"challenge","game_id":"77","user_name":"Siti K.",
    "userIdLawan":"100002","topicName":"Geometri"})";

class MainMenuStateTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        HttpHelper::getInstance()->destroy();
        platform::services().http = &http;
        platform::services().facebook = &facebook;
        platform::services().device = &device;
        platform::services().plugins = &plugins;
        auto push = std::make_unique<RecordingPlugin>();
        pushPlugin = push.get();
        plugins.registerPlugin("PushNotification", std::move(push));
        auto analyticsPlugin = std::make_unique<RecordingPlugin>();
        analytics = analyticsPlugin.get();
        plugins.registerPlugin("AnalyticsGoogle", std::move(analyticsPlugin));
        // Has to follow the registration of AnalyticsGoogle and the setting of the services, so
        // that the plugin can be found.
        AdHelper::getInstance()->initAnalytics();
        AdHelper::getInstance()->_internalAds.clear();
        for (int i = 0; i < 4; ++i) {
            const std::string n = "0" + std::to_string(i + 1);
            // The first string is the image address and the second the link opened by a tap, as
            // the link tests show; i = 0 gives iklan_01 for both.
            AdHelper::getInstance()->_internalAds[i] = {
                "http://c/brenvia/iklan/iklan_" + n + ".png", "http://c/promo/iklan_" + n};
        }
        World* world = World::getInstance();
        world->_userId = "100001";
        // An empty cache makes the next menu ask the server, and the emptied maps ensure that
        // topic points and descriptions found later come from that reply.
        world->_mainMenuData.clear();
        world->_topicXp.clear();
        world->_subInfo.clear();
        iconFolder = std::filesystem::temp_directory_path() /
                     ("brenvia_menu_icons_" + std::to_string(getpid()));
        std::filesystem::remove_all(iconFolder);
        world->_iconLocalPath = iconFolder.string() + "/";
        // These routes lead to probes, so a test can check that a tap arrived there without
        // building the real screen. The test of the full invitation list puts the real one back
        // for its route.
        probes.install({Route::Options, Route::SubTopicSelect, Route::Matchup, Route::Result,
                        Route::Invitation, Route::Report, Route::UserInfo, Route::FriendList,
                        Route::Ranking});
    }
    void TearDown() override {
        ScreenTest::TearDown();
        HttpHelper::getInstance()->destroy();
        // The analytics pointer refers to a plugin owned by this fixture's manager, and AdHelper
        // lives on after the fixture, so it must not keep the pointer.
        AdHelper::getInstance()->_analytics = nullptr;
        AdHelper::getInstance()->_internalAds.clear();
        platform::services() = {};
        World::getInstance()->_mainMenuData.clear();
        std::filesystem::remove_all(iconFolder);
    }

    // Returns null when no menu is running. The scene owns the menu, so the pointer must not be
    // followed once another route has replaced it.
    MainMenuState* start() {
        navigation::replace(Route::MainMenu);
        frame();
        frame();
        return support::findNode<MainMenuState>();
    }
    std::shared_ptr<platform::HttpRequest> menuRequest() {
        for (const auto& request : http.sent) {
            // Answered requests stay in http.sent; the completion check leaves those that still
            // wait. A null result also serves as proof that a menu was built from the cache.
            if (request->completion &&
                request->url.find("/api/loadMainMenuData/") != std::string::npos) {
                return request;
            }
        }
        return nullptr;
    }
    // Answers the picture downloads waiting now whose URL holds `part`; how many.
    int answerPictures(const std::string& part = "") {
        int answered = 0;
        // Walks by index and reads the size again on each turn, because answering a picture may
        // add requests to http.sent. That would invalidate iterators, and the added requests are
        // reached in the same pass.
        for (std::size_t i = 0; i < http.sent.size(); ++i) {
            // A copy of the shared pointer, which stays valid even if the list grows while the
            // request is answered.
            const auto request = http.sent[i];
            if (request->completion && request->url.find(part) != std::string::npos &&
                request->url.find("/api/") == std::string::npos) {
                http.answer(request, 200, servedPicture(request->url));
                ++answered;
            }
        }
        frame();
        return answered;
    }
    void answerPhotos() {
        // Takes the first entry again on each turn, since an answer removes its entry and may
        // start new reads.
        while (!facebook.pending.empty()) {
            const auto& [id, pending] = *facebook.pending.begin();
            // Drops the leading slash and copies the id, because the binding refers to an entry
            // that the answer removes.
            const std::string user = pending.path.substr(1);
            facebook.answer(id, 0,
                            R"({"picture":{"data":{"url":"http://c/fb/fb_profile_0)" +
                                std::to_string(user.back() - '0') + R"(.png"}}})");
        }
        frame();
    }
    // The menu from the recorded reply, every picture in.
    MainMenuState* loaded() {
        // EXPECT is used since an ASSERT cannot stand in a function that returns a value; the
        // request is therefore tested again before it is answered.
        MainMenuState* menu = start();
        EXPECT_TRUE(menu);
        EXPECT_TRUE(menuRequest());
        if (menuRequest()) {
            http.answer(menuRequest(), 200, recordedReply());
        }
        frame();
        answerPictures();
        answerPhotos();
        // A second round, because the addresses of the players' photos are known only after
        // Facebook has answered.
        answerPictures();
        return menu;
    }
    bool overlayShown() { return support::findNode<LoadingLayer>() != nullptr; }
    // Looks at the direct children of the list, in list order. Without a list the result is empty,
    // and at(0) in the tests then throws instead of reading past the end.
    template <class Panel> std::vector<Panel*> panels() {
        std::vector<Panel*> out;
        if (auto* list = support::findWidget("root_panel/scroll_view/isi_scrollview")) {
            for (engine::Node* child : list->getChildren()) {
                if (auto* panel = dynamic_cast<Panel*>(child)) {
                    out.push_back(panel);
                }
            }
        }
        return out;
    }
    TopicPanel* topicPanel(const std::string& title) {
        for (TopicPanel* panel : panels<TopicPanel>()) {
            if (panel->getTitleString() == title) {
                return panel;
            }
        }
        return nullptr;
    }
    // The centre of a node after the list placements above it have run.
    static engine::Vec2 centre(engine::Node* node) {
        engine::ui::Layout::layoutAncestors(node);
        return support::centreOf(node);
    }
    // Scrolls the list so that the node's centre is in the middle of the screen.
    static void reveal(engine::Node* node) {
        auto* scroll =
            dynamic_cast<engine::ui::ScrollView*>(support::findWidget("root_panel/scroll_view"));
        // The screen's middle is at y = 400, with y growing upwards: a node centred at 150 gives a
        // shift of 250, which moves the container up by that much.
        const float shift = 400.0f - centre(node).y;
        scroll->setInnerContainerPosition(scroll->getInnerContainer()->getPosition() +
                                          engine::Vec2(0.0f, shift));
    }
    // Taps a named widget inside `within` once it is on screen.
    static bool tapIn(engine::Node* within, const std::string& name) {
        engine::ui::Widget* widget = support::findWidget(name, within);
        if (!widget) {
            ADD_FAILURE() << "no " << name;
            return false;
        }
        reveal(widget);
        // The centre is worked out anew because reveal has just moved the widget.
        support::tapAt(centre(widget));
        return true;
    }
    // The position counts the items as they are now, and an open sub-panel is one of them: after a
    // tap on entry 0 its sub-panel is entry 1. The half second lets the opening or closing finish.
    void tapEntry(ResizeablePanel* panel, std::size_t position) {
        reveal(panel->getItems().at(position));
        support::tapAt(centre(panel->getItems().at(position)));
        director->advance(0.5);
    }

    FakeHttpClient http;
    FakeFacebookBridge facebook;
    RecordingDevice device;
    platform::PluginManager plugins;
    // Both plugin pointers refer to objects owned by plugins and serve to set answers and read the
    // recorded calls.
    RecordingPlugin* pushPlugin = nullptr;
    RecordingPlugin* analytics = nullptr;
    RouteProbes probes;
    std::filesystem::path iconFolder;
};

// Answers the three kinds of download one after another to separate two conditions: the topic
// pictures make the list ready, and the overlay stays until the ad images have arrived as well.
TEST_F(MainMenuStateTest, TheMenuOfARecordedReply) {
    MainMenuState* menu = start();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(menuRequest());
    EXPECT_EQ(menuRequest()->url,
              World::getInstance()->getServerAddress("/api/loadMainMenuData/100001"));
    EXPECT_NE(menuRequest()->body.find("\"nonce\""), std::string::npos);
    EXPECT_EQ(http.connectTimeout, 10);
    EXPECT_EQ(http.readTimeout, 15);

    http.answer(menuRequest(), 200, recordedReply());
    frame();
    EXPECT_EQ(World::getInstance()->_mainMenuData, recordedReply());
    EXPECT_FALSE(menu->isGuiReady()) << "the banner and topic icons come first";
    answerPictures("/icon_topic/");
    EXPECT_TRUE(menu->isGuiReady());
    EXPECT_TRUE(overlayShown()) << "the ad images are still on their way";
    answerPictures("/iklan/");
    EXPECT_FALSE(overlayShown());

    // Colours, titles and rows, in list order after the carousel and the banner.
    EXPECT_EQ(support::findWidget("root_panel/Panel_1")->getColor(),
              (engine::Color3B{236, 240, 245}));
    EXPECT_EQ(support::findWidget("main_langsung"), nullptr);
    auto* list = support::findWidget("root_panel/scroll_view/isi_scrollview");
    ASSERT_TRUE(list);
    std::vector<std::string> order;
    for (engine::Node* child : list->getChildren()) {
        auto* panel = dynamic_cast<ResizeablePanel*>(child);
        // The carousel and the banner are not resizeable panels and have no title, so they are
        // listed by node name.
        order.push_back(panel ? panel->getTitleString() : child->getName());
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"iklan_view", "topic_banner", "Topik Pilihan: Sains",
                                        "Giliranmu", "Hasil", "Topik Favorit", "Semua Kategori"}));
    TopicPanel* promo = topicPanel("Topik Pilihan: Sains");
    ASSERT_TRUE(promo);
    EXPECT_EQ(promo->getItems().size(), 3u);
    EXPECT_EQ(promo->getItems()[0]->getName(), "Tata Surya");
    EXPECT_EQ(promo->getHeader()->getColor(), (engine::Color3B{255, 152, 0}));
    ASSERT_EQ(panels<InvitationPanel>().size(), 1u);
    InvitationPanel* turns = panels<InvitationPanel>()[0];
    EXPECT_EQ(turns->getHeader()->getColor(), (engine::Color3B{33, 150, 243}));
    // The reply holds three invitations, but the panel shows two of them and puts the view-all
    // button in third place.
    ASSERT_EQ(turns->getItems().size(), 3u);
    EXPECT_EQ(static_cast<GameRowItem*>(turns->getItems()[0])->getGameId(), "1008");
    EXPECT_TRUE(dynamic_cast<ViewAllButton*>(turns->getItems()[2]));
    ASSERT_EQ(panels<ReportPanel>().size(), 1u);
    ReportPanel* results = panels<ReportPanel>()[0];
    EXPECT_EQ(results->getBody()->getColor(), (engine::Color3B{76, 175, 80}));
    EXPECT_EQ(results->getItems().size(), 5u);
    ASSERT_TRUE(topicPanel("Topik Favorit"));
    EXPECT_EQ(topicPanel("Topik Favorit")->getItems().size(), 3u);
    EXPECT_EQ(topicPanel("Topik Favorit")->getHeader()->getColor(), (engine::Color3B{233, 30, 99}));
    TopicPanel* all = topicPanel("Semua Kategori");
    ASSERT_TRUE(all);
    ASSERT_EQ(all->getItems().size(), 6u);
    // The last entry is an ordinary topic, so this panel does not end in a view-all button as the
    // turns panel does.
    EXPECT_TRUE(dynamic_cast<TopicItem*>(all->getItems()[5]));
    EXPECT_FLOAT_EQ(all->getLayoutParameter()->getMargin().bottom, 20.0f);
    EXPECT_EQ(World::getInstance()->getTopicXp("Matematika"), 240u);
    EXPECT_EQ(World::getInstance()->getSubInfoData("Geometri"), "Bangun datar dan bangun ruang");

    // The carousel holds the four ads, in some order.
    ASSERT_TRUE(menu->getIklanView());
    EXPECT_EQ(menu->getIklanView()->getPageCount(), 4u);

    // The photos are not needed for the overlay to leave; they are answered now so that the
    // rendered picture contains them.
    answerPhotos();
    answerPictures("/fb/");
    EXPECT_TRUE(support::renderRunningScreen("main_menu.png"));
    // Further down: the player's turns with one row open, and the finished games.
    tapEntry(turns, 0);
    auto* scroll =
        dynamic_cast<engine::ui::ScrollView*>(support::findWidget("root_panel/scroll_view"));
    // The row just opened has changed the heights, so the positions are laid out again before the
    // top edge is measured.
    engine::ui::Layout::layoutAncestors(turns);
    const float top = turns->convertToWorldSpace({0, turns->getContentSize().height}).y;
    // Puts the panel's top edge at 754 - 6 = 748: a top found at 300 moves the container up by
    // 448.
    scroll->setInnerContainerPosition(scroll->getInnerContainer()->getPosition() +
                                      engine::Vec2(0.0f, 754.0f - 6.0f - top));
    EXPECT_TRUE(support::renderRunningScreen("main_menu_invitations_reports.png"));
}

TEST_F(MainMenuStateTest, ACachedReplyBuildsAtOnceWithoutARequest) {
    World::getInstance()->_mainMenuData = recordedReply();
    for (const char* icon : {"promo_banner.png", "topik_sains.png"}) {
        // Creating the folder again in the second round does no harm.
        std::filesystem::create_directories(iconFolder);
        std::ofstream(iconFolder / icon, std::ios::binary) << servedPicture(icon);
    }
    // Without ads the overlay depends on the list alone. The ads have to go before start(), while
    // the menu has not yet read them.
    AdHelper::getInstance()->_internalAds.clear();
    MainMenuState* menu = start();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuRequest(), nullptr);
    answerPictures("/icon_topic/");
    EXPECT_TRUE(menu->isGuiReady());
    // No ads: the overlay leaves with the list and the carousel stays still.
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(menu->getIklanView()->getPageCount(), 0u);
    // Fifteen seconds cover two turns of seven, so a carousel that tried to turn with no pages
    // would have done so by now.
    director->advance(15.0);
    EXPECT_EQ(menu->getIklanView()->getCurrentPageIndex(), 0u);
}

// Four of the cases come with status 200 and are turned down for their content: no JSON, a missing
// section, or arrays nested 100 deep. Each must leave the cache empty, since a stored bad reply
// would be used again by the next menu.
TEST_F(MainMenuStateTest, AReplyThatDoesNotCheckIsNotCached) {
    struct Case {
        const char* name;
        long status;
        std::string body;
    };
    for (const Case& c :
         {Case{"not JSON", 200, "<html>busy</html>"},
          Case{"refused", 403, R"({"error":"player has not logged in"})"},
          Case{"no all_topics", 200, R"({"promo_topic":{"judul":"X","subtopics":[]}})"},
          Case{"no promo_topic", 200, R"({"all_topics":[]})"},
          Case{"too deep", 200, std::string(100, '[') + std::string(100, ']')}}) {
        // Leaving for another screen first makes start() build a new menu, and emptying http.sent
        // ensures that the request found is from this round.
        navigation::replace(Route::Options);
        frame();
        http.sent.clear();
        MainMenuState* menu = start();
        ASSERT_TRUE(menu) << c.name;
        ASSERT_TRUE(menuRequest()) << c.name;
        http.answer(menuRequest(), c.status, c.body);
        frame();
        frame();
        EXPECT_EQ(World::getInstance()->_mainMenuData, "") << c.name;
        EXPECT_FALSE(overlayShown()) << c.name;
        // A reply did arrive, so the menu shows its refusal panel and not the screen for a lost
        // connection.
        EXPECT_FALSE(support::findNode<NoConnectionState>()) << c.name;
        EXPECT_NE(menu->getChildByName(MainMenuState::REFUSAL_PANEL), nullptr) << c.name;
        EXPECT_FALSE(menu->isGuiReady()) << c.name;
    }
}

TEST_F(MainMenuStateTest, ARefusedReplyOffersTryAgainAndLogout) {
    MainMenuState* menu = start();
    http.answer(menuRequest(), 403, R"({"error":"player has not logged in"})");
    frame();
    engine::Node* panel = menu->getChildByName(MainMenuState::REFUSAL_PANEL);
    ASSERT_NE(panel, nullptr);
    auto* logout = dynamic_cast<engine::ui::Button*>(support::findWidget("ok_button", panel));
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(logout->getTitleText(), "Keluar akun");
    EXPECT_TRUE(support::renderRunningScreen("main_menu_refused.png"));

    // "Coba lagi": a new menu asks again, and its answer builds the menu.
    http.sent.clear();
    ASSERT_TRUE(support::tap("coba_button", panel));
    frame();
    MainMenuState* again = support::findNode<MainMenuState>();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, menu);
    ASSERT_NE(menuRequest(), nullptr);
    http.answer(menuRequest(), 403, R"({"error":"player has not logged in"})");
    frame();

    // "Keluar akun": logged out, to the login screen.
    probes.install({Route::Login});
    // Signed in first, so that the false value below proves that the button logged the player out.
    facebook.loggedIn = true;
    ASSERT_TRUE(support::tap("ok_button", again->getChildByName(MainMenuState::REFUSAL_PANEL)));
    frame();
    EXPECT_FALSE(facebook.loggedIn);
    EXPECT_TRUE(RouteProbes::isRunning(Route::Login));
}

// Each round takes 7.5 s: the 7.0 reaches the turn and the 0.5 lets the page settle. The checks
// fall at 7.5, 15, 22.5, 30 and 37.5 s, after 1 to 5 turns, which over four pages gives 1, 2, 3,
// 0, 1.
TEST_F(MainMenuStateTest, TheCarouselTurnsEverySevenSeconds) {
    MainMenuState* menu = loaded();
    engine::ui::PageView* view = menu->getIklanView();
    ASSERT_EQ(view->getPageCount(), 4u);
    std::vector<std::size_t> shown;
    for (int i = 0; i < 5; ++i) {
        director->advance(7.0);
        director->advance(0.5);
        shown.push_back(view->getCurrentPageIndex());
    }
    EXPECT_EQ(shown, (std::vector<std::size_t>{1, 2, 3, 0, 1}));
}

// The reverse order of the first test: with the ads already in, the overlay waits for the list and
// leaves as soon as the topic pictures are there.
TEST_F(MainMenuStateTest, AdsArrivingFirstStillWaitForTheList) {
    MainMenuState* menu = start();
    ASSERT_TRUE(menu);
    EXPECT_EQ(answerPictures("/iklan/"), 4);
    EXPECT_TRUE(overlayShown());
    http.answer(menuRequest(), 200, recordedReply());
    frame();
    answerPictures("/icon_topic/");
    EXPECT_TRUE(menu->isGuiReady());
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(menu->getIklanView()->getPageCount(), 4u);
}

TEST_F(MainMenuStateTest, APanelThatGrowsPushesThePanelsBelowDown) {
    loaded();
    TopicPanel* promo = topicPanel("Topik Pilihan: Sains");
    InvitationPanel* turns = panels<InvitationPanel>().at(0);
    auto* scroll =
        dynamic_cast<engine::ui::ScrollView*>(support::findWidget("root_panel/scroll_view"));
    // Measured before the first tap; the later heights are compared with this closed state.
    const float inner = scroll->getInnerContainerSize().height;
    const float below = turns->getPositionY();
    tapEntry(promo, 1);
    // The index is that of the sub-panel and not of its row: row 1 opens a sub-panel at 2, row 0
    // one at 1.
    EXPECT_EQ(promo->getOpenSubInfoIndex(), 2);
    // One sub-panel of 96 and one spacing more: 10 at scale 1.25, rounded to 13.
    const float grown = 96.0f + 13.0f;
    EXPECT_NEAR(scroll->getInnerContainerSize().height, inner + grown, 1.0f);
    // Positions grow upwards, so the panel below moves down by 96 + 13 = 109.
    EXPECT_NEAR(turns->getPositionY(), below - grown, 1.0f);

    // A second row: the first sub-panel closes, so the list keeps its height.
    tapEntry(promo, 0);
    EXPECT_EQ(promo->getOpenSubInfoIndex(), 1);
    EXPECT_NEAR(scroll->getInnerContainerSize().height, inner + grown, 1.0f);
    // Tapping the row that is already open closes it, and the list returns to its first height.
    tapEntry(promo, 0);
    EXPECT_EQ(promo->getOpenSubInfoIndex(), ResizeablePanel::NO_SUB_INFO);
    EXPECT_NEAR(scroll->getInnerContainerSize().height, inner, 1.0f);
}

// Button 0 is mulai_button and button 1 is ranking_button; what they do depends on the panel.
// Reviewing sets no game mode, so its expected 0 is the value reset at the start of the round.
TEST_F(MainMenuStateTest, AcceptReplayAndReview) {
    struct Case {
        const char* name;
        bool report;
        int button;
        Route route;
        int mode;
    };
    for (const Case& c :
         {Case{"accept", false, 0, Route::Matchup, 1}, Case{"replay", true, 0, Route::Matchup, 3},
          Case{"review", true, 1, Route::Result, 0}}) {
        World::getInstance()->_gameMode = 0;
        World::getInstance()->_showSavedResult = false;
        loaded();
        ResizeablePanel* panel = c.report
                                     ? static_cast<ResizeablePanel*>(panels<ReportPanel>().at(0))
                                     : panels<InvitationPanel>().at(0);
        tapEntry(panel, 0);
        // Entry 1 is the sub-panel that the tap on entry 0 has just inserted.
        auto* sub = dynamic_cast<TwoButtonSubPanel*>(panel->getItems().at(1));
        ASSERT_TRUE(sub) << c.name;
        ASSERT_TRUE(tapIn(sub, c.button == 0 ? "mulai_button" : "ranking_button")) << c.name;
        frame();
        EXPECT_TRUE(RouteProbes::isRunning(c.route)) << c.name;
        World* world = World::getInstance();
        EXPECT_EQ(world->_gameMode, c.mode) << c.name;
        // The ids are those of the first row in the recorded reply, 1005 among the results and
        // 1008 among the turns.
        EXPECT_EQ(world->_gameId, c.report ? "1005" : "1008") << c.name;
        EXPECT_EQ(world->_opponentId, c.report ? "100011" : "100007") << c.name;
        EXPECT_EQ(world->_topicName, c.report ? "Geometri" : "Tubuh Manusia") << c.name;
        EXPECT_EQ(world->_showSavedResult, c.route == Route::Result) << c.name;
        // The next round must load afresh: loaded() expects a menu request, which a filled cache
        // would prevent.
        world->_mainMenuData.clear();
        http.sent.clear();
    }
}

TEST_F(MainMenuStateTest, RefusingCoversTheMenuAndANewMenuComesFromTheEditedCache) {
    MainMenuState* old = loaded();
    InvitationPanel* turns = panels<InvitationPanel>().at(0);
    tapEntry(turns, 0);
    // Emptied so that the refusal is the one request counted below.
    http.sent.clear();
    ASSERT_TRUE(tapIn(turns->getItems().at(1), "ranking_button"));
    EXPECT_TRUE(overlayShown()) << "start_loading";
    ASSERT_EQ(http.sent.size(), 1u);
    const auto refusal = http.sent[0];
    EXPECT_NE(refusal->url.find("/api/game/delete/invitation/1008/player/100001"),
              std::string::npos);
    // Three seconds without a reply show that the overlay is tied to the answer and not to a
    // timer.
    director->advance(3.0);
    EXPECT_TRUE(overlayShown()) << "until the reply";
    EXPECT_EQ(old->getIklanView()->getPageCount(), 4u);

    // The successful reply removes the game from the cached data and replaces the menu, so the
    // list is right without asking the server again.
    http.answer(refusal, 200, R"({"success":true})");
    frame();
    frame();
    MainMenuState* menu = support::findNode<MainMenuState>();
    ASSERT_TRUE(menu);
    EXPECT_NE(menu, old);
    EXPECT_EQ(menuRequest(), nullptr) << "built from the cache";
    answerPictures();
    ASSERT_EQ(panels<InvitationPanel>().size(), 1u);
    EXPECT_EQ(panels<InvitationPanel>()[0]->getItems().size(), 2u) << "two left, no Lihat Semua";
    EXPECT_FALSE(overlayShown());

    // The new menu answers "start_loading" although the old one has left.
    director->getEventDispatcher()->dispatchCustomEvent("start_loading");
    EXPECT_TRUE(overlayShown());
}

TEST_F(MainMenuStateTest, ARefusalFromAllInvitationsIsTheMenusToFinish) {
    // Replaces the probe from SetUp with the real screen, whose rows and buttons this test needs.
    navigation::setRoute(Route::Invitation, [] { return InvitationState::createScene(); });
    MainMenuState* old = loaded();
    InvitationPanel* turns = panels<InvitationPanel>().at(0);
    // Entry 2 is the view-all button, since the panel shows two of the three invitations.
    tapEntry(turns, 2);
    frame();
    auto* all = support::findNode<InvitationState>();
    ASSERT_NE(all, nullptr) << "Lihat Semua";
    GameListPanel* list = all->getPanel();
    ASSERT_EQ(list->getItems().size(), 3u);
    support::tapAt(centre(list->getItems().at(0)));
    director->advance(0.5);
    http.sent.clear();
    ASSERT_NE(dynamic_cast<TwoButtonSubPanel*>(list->getItems().at(1)), nullptr);
    support::tapAt(centre(support::findWidget("ranking_button", list->getItems().at(1))));
    // Searched below the invitation screen itself, so an overlay belonging to the menu would not
    // count.
    EXPECT_NE(support::findNode<LoadingLayer>(all), nullptr) << "the screen is covered";
    ASSERT_EQ(http.sent.size(), 1u);
    const auto refusal = http.sent[0];
    EXPECT_NE(refusal->url.find("/api/game/delete/invitation/1008/player/100001"),
              std::string::npos);

    // Rows cannot be tapped meanwhile: the open sub-panel stays where it is.
    support::tapAt(centre(list->getItems().at(2)));
    director->advance(0.5);
    EXPECT_NE(dynamic_cast<TwoButtonSubPanel*>(list->getItems().at(1)), nullptr);

    // Back before the reply: the request goes on, and the menu waits for it covered.
    support::pressBack();
    frame();
    // The menu was kept under the pushed screen, so Back returns to the same object and not to a
    // new one.
    EXPECT_EQ(support::findNode<MainMenuState>(), old);
    EXPECT_FALSE(http.wasCancelled(refusal));
    EXPECT_TRUE(overlayShown());
    // The screen that sent the request has gone; the waiting menu takes the reply and is replaced,
    // as after its own refusals.
    http.answer(refusal, 200, R"({"success":true})");
    frame();
    frame();
    MainMenuState* menu = support::findNode<MainMenuState>();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu, old);
    answerPictures();
    ASSERT_EQ(panels<InvitationPanel>().size(), 1u);
    for (TopicContentItem* row : panels<InvitationPanel>()[0]->getItems()) {
        auto* game = dynamic_cast<GameRowItem*>(row);
        // A row that is no GameRowItem, such as a view-all button, has no game id and passes.
        EXPECT_TRUE(!game || game->getGameId() != "1008") << "the refused game has gone";
    }
    EXPECT_FALSE(overlayShown());
}

TEST_F(MainMenuStateTest, LinksOpenThroughTheDevice) {
    MainMenuState* menu = loaded();
    engine::ui::Widget* holder = support::findWidget("topic_banner");
    ASSERT_TRUE(holder);
    support::tapAt(centre(holder));
    ASSERT_EQ(device.urls.size(), 1u) << ::testing::PrintToString(device.urls);
    EXPECT_NE(device.urls[0].find("/promo/promo_sains"), std::string::npos);
    ASSERT_FALSE(analytics->calls.empty());
    EXPECT_EQ(analytics->calls.back(),
              "logEventWithAction|Promo Banner Clicked|" + device.urls[0] + "|MainMenu Screen");

    engine::ui::PageView* view = menu->getIklanView();
    // The page is taken from the current index because its neighbours lie outside the visible part
    // of the carousel.
    auto* page = view->getPages().at(view->getCurrentPageIndex());
    engine::ui::Layout::layoutAncestors(page);
    support::tapAt(page->convertToWorldSpace({100, 60}));
    ASSERT_EQ(device.urls.size(), 2u);
    // The order of the ads is not fixed, so just the start of the address is compared; rfind with
    // position 0 yields 0 exactly when the string begins with it.
    EXPECT_EQ(device.urls[1].rfind("http://c/promo/iklan_0", 0), 0u) << device.urls[1];
    EXPECT_NE(analytics->calls.back().find(" clicked|" + device.urls[1] + "|MainMenu Screen"),
              std::string::npos)
        << analytics->calls.back();
}

TEST_F(MainMenuStateTest, ALinkThatIsNotAWebAddressIsRefused) {
    AdHelper::getInstance()->_internalAds = {
        {0, {"http://c/brenvia/iklan/iklan_01.png", "file:///etc/passwd"}}};
    MainMenuState* menu = loaded();
    // Counted after loading, so that events logged on the way do not disturb the comparison.
    const std::size_t before = analytics->calls.size();
    engine::ui::Layout* page =
        dynamic_cast<engine::ui::Layout*>(menu->getIklanView()->getPages().at(0));
    engine::ui::Layout::layoutAncestors(page);
    support::tapAt(page->convertToWorldSpace({100, 60}));
    // The address is handed to the device, which records it; what must not follow is the click
    // event that a web link produces.
    EXPECT_EQ(device.urls, std::vector<std::string>{"file:///etc/passwd"});
    EXPECT_EQ(analytics->calls.size(), before) << "nothing opened, nothing logged";
}

TEST_F(MainMenuStateTest, AnAdPageWithoutALinkIsNoButton) {
    AdHelper::getInstance()->_internalAds = {
        {0, {"http://c/brenvia/iklan/iklan_01.png", ""}},
        {1, {"http://c/brenvia/iklan/iklan_02.png", "http://c/x"}}};
    MainMenuState* menu = loaded();
    int buttons = 0;
    for (engine::ui::Widget* page : menu->getIklanView()->getPages()) {
        buttons += page->isTouchEnabled() ? 1 : 0;
    }
    EXPECT_EQ(buttons, 1) << "only the page with a link takes a tap";
}

// The popup is looked for at three points: at the start, with the list ready but the ads missing,
// and after the ads. It may appear only at the last, as it would otherwise open under the overlay.
TEST_F(MainMenuStateTest, AWaitingChallengeIsOfferedOnceTheOverlayHasGone) {
    pushPlugin->answer = kChallenge;
    MainMenuState* menu = start();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->getChallengePopup(), nullptr);
    http.answer(menuRequest(), 200, recordedReply());
    frame();
    answerPictures("/icon_topic/");
    EXPECT_EQ(menu->getChallengePopup(), nullptr) << "ads still loading";
    answerPictures("/iklan/");
    EXPECT_FALSE(overlayShown());
    ASSERT_NE(menu->getChallengePopup(), nullptr);
}

TEST_F(MainMenuStateTest, MenuButtonBackKeyAndTopicRows) {
    loaded();
    auto* options =
        dynamic_cast<engine::ui::Button*>(support::findWidget("root_panel/menu_button"));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->getTitleText(), "Pengaturan") << "named for what it opens";
    EXPECT_EQ(support::findWidget("back_button"), nullptr) << "the menu's back ends the game";
    engine::Node* badge = support::findWidget("Header")->getChildByName("player_badge");
    ASSERT_NE(badge, nullptr) << "the menu shows who is signed in";
    ASSERT_NE(support::findNode<engine::Label>(badge), nullptr);
    EXPECT_EQ(support::findNode<engine::Label>(badge)->getString(),
              World::getInstance()->_userNameShort);
    ASSERT_TRUE(support::tap("root_panel/menu_button"));
    EXPECT_TRUE(RouteProbes::isRunning(Route::Options));
    // The options screen was pushed over the menu, so popping it brings back the same menu with
    // its list, and no request has to be answered.
    navigation::pop();
    frame();
    TopicPanel* all = topicPanel("Semua Kategori");
    // Entry 1 is Matematika, the name expected in World after the tap.
    reveal(all->getItems().at(1));
    support::tapAt(centre(all->getItems().at(1)));
    EXPECT_TRUE(RouteProbes::isRunning(Route::SubTopicSelect));
    EXPECT_EQ(World::getInstance()->_topicName, "Matematika");
    navigation::pop();
    frame();
    support::pressBack();
    EXPECT_TRUE(director->isEnded());
}

TEST_F(MainMenuStateTest, ClearingTheCacheForgetsThePlayersMenu) {
    loaded();
    World* world = World::getInstance();
    // Gives the list an entry, so that the emptiness checked at the end is the work of the
    // clearing call.
    world->_invitationLists[0] = {"game:1"};
    clearMainMenuCache();
    EXPECT_EQ(world->_mainMenuData, "");
    EXPECT_TRUE(world->_topicXp.empty());
    EXPECT_TRUE(world->_subInfo.empty());
    EXPECT_TRUE(world->_invitationLists[0].empty());
}

} // namespace
namespace {

// The game ids of the rows in the "Giliranmu" panel, top first.
std::vector<std::string> turnRows() {
    std::vector<std::string> ids;
    // A std::function, because the lambda has to call itself by name. It visits a node before its
    // children, in child order, which puts the upper rows first.
    std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
        if (auto* row = dynamic_cast<InvitationItem*>(node)) {
            ids.push_back(row->getGameId());
        }
        for (engine::Node* child : node->getChildren()) {
            walk(child);
        }
    };
    walk(support::director()->getRunningScene());
    return ids;
}

// The recorded reply with one more game on top of the player's turns.
std::string replyWithNewTurn() {
    std::string reply = recordedReply();
    // The three arrays run in parallel: the same index describes one game in each, so the new game
    // needs an entry at the front of all three. The value goes right after the opening bracket and
    // ends in a comma, which presumes that the array already holds something.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"\"invitations\":[", "\"game:1009\","},
          {"\"invitationPlayerIds\":[", "\"100011\","},
          {"\"invitationTopicNames\":[", "\"Geometri\","}}) {
        const std::size_t at = reply.find(key);
        EXPECT_NE(at, std::string::npos) << key;
        reply.insert(at + key.size(), value);
    }
    return reply;
}

// A push about a turn drops the cached reply and asks again, but the running menu stays and
// rebuilds its list, unlike a refusal, which brings a new menu.
TEST_F(MainMenuStateTest, APushAboutATurnRefreshesTheRunningMenu) {
    MainMenuState* menu = loaded();
    ASSERT_TRUE(menu && menu->isGuiReady());
    const std::vector<std::string> before = turnRows();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front(), "1008");
    const std::size_t requests = http.sent.size();

    nativeGcmCallback(R"({"action":"turn","game_id":"1009","userIdLawan":"100011",)"
                      R"("topicName":"Geometri"})");
    EXPECT_TRUE(World::getInstance()->_mainMenuData.empty()) << "the cache is stale now";
    // No frame has run since the push, so the request was sent within the callback itself.
    ASSERT_GT(http.sent.size(), requests);
    ASSERT_TRUE(menuRequest());
    http.answer(menuRequest(), 200, replyWithNewTurn());
    frame();
    EXPECT_EQ(support::findNode<MainMenuState>(), menu) << "the same menu, its list built anew";
    const std::vector<std::string> after = turnRows();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "1009");
    EXPECT_EQ(World::getInstance()->_mainMenuData, replyWithNewTurn());
    EXPECT_FALSE(overlayShown());

    // A push that is neither a challenge nor about a game changes nothing.
    const std::size_t now = http.sent.size();
    nativeGcmCallback(R"({"action":"news"})");
    EXPECT_EQ(http.sent.size(), now);
}

TEST_F(MainMenuStateTest, ACachedReplyOlderThanItsAgeIsAskedAgain) {
    World* world = World::getInstance();
    world->_mainMenuData = recordedReply();
    // The reply was put into the cache by hand, so its time has to be set as well; its age is
    // counted from here.
    world->_mainMenuDataTime = director->getTotalTime();
    director->advance(MainMenuState::MENU_DATA_MAX_AGE - 1.0);
    start();
    EXPECT_EQ(menuRequest(), nullptr) << "young enough";
    // The first start came at the maximum age less 1 s, and 2 s more bring the reply about 1 s
    // past the limit. The margin of a second absorbs the frames that start() runs.
    director->advance(2.0);
    start();
    EXPECT_NE(menuRequest(), nullptr);
}

} // namespace
