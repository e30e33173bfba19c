/*
 * Drives the ranking, subtopic, user info, invitation and report screens against a running
 * development server and checks what they display. Each test puts its input into the World
 * singleton, pushes a route or taps a widget, and pumps until the screen is there and its loading
 * layer is gone. It then compares widgets found by name or type with the expected data. The menu
 * panels need openMainMenuData() first, because menuPanel() builds them from the reply stored in
 * World. Several tests also render the running screen to a picture.
 */
#include "DevServerFixture.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/TextureCache.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/WidgetLookup.h"
#include "flow/Navigation.h"
#include "screens/GameListState.h"
#include "screens/LoadingLayer.h"
#include "screens/RangkingScreen.h"
#include "screens/SubTopicSelectState.h"
#include "screens/UserInfoState.h"
#include "services/HttpHelper.h"
#include "support/RouteProbe.h"
#include "support/ScreenDriver.h"
#include "support/ScreenRender.h"
#include "ui/GameRowItem.h"
#include "ui/InvitationPanel.h"
#include "ui/RankItem.h"
#include "ui/RemotePictures.h"
#include "ui/RemoteSprite.h"
#include "ui/ReportPanel.h"
#include "ui/SubInfoPanels.h"
#include "ui/SubTopicItem.h"
#include "ui/TopicPanel.h"
#include "ui/ViewAllButton.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using navigation::Route;

// The browsing screens over the real clients against the development server, signed in as the
// test user who is friends with everyone.
class BrowseInteropTest : public DevServerFixture {
protected:
    static constexpr const char* PLAYER = "100001";

    void SetUp() override {
        // The folder name is the same for all tests of this process, so leftovers of an earlier
        // test are removed before the game clients start.
        std::filesystem::remove_all(writable);
        engine::FileUtils::getInstance()->setWritablePath(writable.string());
        DevServerFixture::SetUp();
        useGameClients(PLAYER);
        // A fatal failure here keeps the test body from running, so the tests can rely on a
        // signed-in player.
        ASSERT_TRUE(loginGamePlayer(PLAYER));
    }
    void TearDown() override {
        // The Director is a singleton that outlives the fixture, while snapshotRenderer is a
        // member of it. Clearing the pointer here also covers a test that stopped at a failed
        // assertion before clearing it itself.
        engine::Director::getInstance()->setRenderer(nullptr);
        DevServerFixture::TearDown();
        engine::FileUtils::getInstance()->setWritablePath("");
        std::filesystem::remove_all(writable);
    }

    // What the main menu leaves behind for the screens it opens: the subtopics' lines of
    // information and the topic's icon in the texture cache.
    void openMainMenuData(const std::string& topicIcon) {
        std::optional<std::string> reply;
        // The request is registered under this node, which gives the helper an object to cancel it
        // by.
        engine::RefPtr<engine::Node> owner(engine::Node::create());
        World* world = World::getInstance();
        HttpHelper::getInstance()->addRequest(
            world->getServerAddress("/api/loadMainMenuData/" + std::string(PLAYER)),
            platform::HttpMethod::Post, owner.get(), [&](const std::string& body) { reply = body; },
            true);
        ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
        // The owner is local to this function, so its requests are removed before it goes away.
        HttpHelper::getInstance()->deleteAllRequestsForObject(owner.get());
        rapidjson::Document doc;
        ASSERT_TRUE(HttpHelper::readAnswer(*reply, doc, {"sub_topic_info"}));
        world->parseSubInfoData(doc["sub_topic_info"]);
        // menuPanel() parses this stored reply again, so games seeded after this point do not
        // appear in its panels.
        world->_mainMenuData = *reply;
        bool loaded = false;
        // Only a false result means that the callback has to be awaited; otherwise the icon's path
        // is checked straight away.
        if (!remote_pictures::loadIconExternal(topicIcon, [&](RemoteSprite*) { loaded = true; })) {
            ASSERT_TRUE(pumpUntil([&] { return loaded; }));
        }
        ASSERT_FALSE(world->getIconPath(topicIcon).empty());
    }

    // Draws the snapshot the ranking shows behind itself.
    engine::CairoRenderer snapshotRenderer{600, 854};
    // The process id keeps test programs that run at the same time out of each other's files.
    const std::filesystem::path writable =
        std::filesystem::temp_directory_path() / ("brenvia_browse_" + std::to_string(getpid()));

    // The ranking's photos have all arrived.
    static bool photosDownloaded() {
        for (RankItem* row : all<RankItem>(engine::Director::getInstance()->getRunningScene())) {
            auto* photo = dynamic_cast<RemoteSprite*>(row->getChildByName("foto"));
            // A row without a RemoteSprite does not hold up the wait, and a scene without rows
            // counts as finished. Callers therefore check the rows themselves before or beside
            // this.
            if (photo && !photo->isDownloaded()) {
                return false;
            }
        }
        return true;
    }

    // Other test users host games against the player: `invitations` wait for the player's turn,
    // `reports` the player has played through.
    void seedGames(int invitations, int reports) {
        // Only stdout is discarded, so error messages of the script still reach the test log. Its
        // exit status decides whether the seeding worked.
        const std::string command = "node " + std::string(BRENVIA_SOURCE_DIR) +
                                    "/tests/interop_game/seed_games.js " + mainBase() + " " +
                                    PLAYER + " " + std::to_string(invitations) + " " +
                                    std::to_string(reports) + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The seeding signed the player in again: the client takes a fresh nonce.
        ASSERT_TRUE(loginGamePlayer(PLAYER));
    }
    // The menu's panel of games as the main menu shows it, limited, with its "Lihat Semua".
    template <class Panel>
    Panel* menuPanel(const char* idsKey, const char* playersKey, const char* topicsKey) {
        rapidjson::Document menu;
        EXPECT_TRUE(HttpHelper::readAnswer(World::getInstance()->_mainMenuData, menu));
        // The lists keep the order of the three key parameters: game ids, player ids, topic names.
        // The add methods below take them in that same order.
        std::array<std::vector<std::string>, 3> lists;
        const char* keys[3] = {idsKey, playersKey, topicsKey};
        for (int i = 0; i < 3; ++i) {
            for (const auto& value : menu[keys[i]].GetArray()) {
                // The server may send a value as a number or as a string; both end up as text, so
                // 42 and "42" give the same entry.
                lists[i].push_back(value.IsString() ? value.GetString()
                                                    : std::to_string(value.GetInt()));
            }
        }
        engine::ui::Widget* layout = engine::ui::LayoutLoader::loadFile(GameListState::LAYOUT);
        // The layout joins the running scene so that the panel placed in it can be found and
        // tapped like one on the real menu.
        engine::Director::getInstance()->getRunningScene()->addChild(layout);
        engine::ui::Widget* templates = engine::ui::seekWidgetByName(layout, "template");
        engine::ui::Widget* row = engine::ui::seekWidgetByName(templates, "sub_topic_button");
        Panel* panel = Panel::create();
        layout->addChild(panel);
        panel->setPosition(20.0f, 700.0f);
        EXPECT_TRUE(panel->initNoHeader(
            templates, engine::ui::seekWidgetByName(templates, "info_panel"), "", ""));
        // The two panel types name their add method differently, so the choice must be made at
        // compile time: a plain if would need both methods on each type.
        if constexpr (std::is_same_v<Panel, InvitationPanel>) {
            panel->addInvitations(lists[0], lists[1], lists[2], row, row, true);
        } else {
            panel->addReports(lists[0], lists[1], lists[2], row, row, true);
        }
        panel->updateContent(false);
        return panel;
    }
    // Taps a row, then button 0 or 1 of the sub-panel that opens under it.
    void chooseAction(engine::Node* row, int button) {
        tapNode(row);
        // The condition never holds, so this pumps for the whole 0.4 s and gives the sub-panel
        // time to open.
        pumpUntil([] { return false; }, 0.4);
        // Takes the first sub-panel in tree order, so the tapped row's panel should be the only
        // one open. There must be at least one, since front() needs a non-empty list.
        auto* panel =
            all<TwoButtonSubPanel>(engine::Director::getInstance()->getRunningScene()).front();
        tapNode(support::findWidget(button == 0 ? "mulai_button" : "ranking_button", panel));
        // One more frame lets the director act on a scene change that the tap has asked for.
        engine::Director::getInstance()->advance(1.0 / 60);
    }
    static void tapNode(engine::Node* node) {
        // The tap goes to the node's centre on the screen, which is right only once the layouts
        // above it have placed their children.
        engine::ui::Layout::layoutAncestors(node);
        support::tapAt(support::centreOf(node));
    }

    // A screen can already be in the scene while this layer still covers it, so the tests wait for
    // the screen's presence and the layer's absence together.
    static bool loading() { return support::findNode<LoadingLayer>() != nullptr; }
    static std::string text(engine::Node* root, const std::string& name) {
        auto* label = dynamic_cast<engine::ui::TextBMFont*>(support::findWidget(name, root));
        // The marker keeps a missing label apart from an empty one: a check for "" fails when the
        // widget is not there.
        return label ? label->getString() : "<none>";
    }
    template <class T> static std::vector<T*> all(engine::Node* node) {
        std::vector<T*> found;
        collect(node, found);
        return found;
    }
    // Visits a node before its children and the children in list order, so rows come back in the
    // order in which they were added to their parent. The tests index the result by position and
    // depend on that.
    template <class T> static void collect(engine::Node* node, std::vector<T*>& found) {
        if (auto* item = dynamic_cast<T*>(node)) {
            found.push_back(item);
        }
        for (engine::Node* child : node->getChildren()) {
            collect(child, found);
        }
    }
};

TEST_F(BrowseInteropTest, RankingOfASubtopicWithPhotosLocationsAndScores) {
    // The screen gets its subject through World and not through push(), so the name has to be set
    // first.
    World::getInstance()->_topicName = "Tata Surya";
    ASSERT_TRUE(navigation::push(Route::Ranking));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<RangkingScreen>() && !loading(); }));
    const auto rows = all<RankItem>(engine::Director::getInstance()->getRunningScene());
    ASSERT_EQ(rows.size(), 3u) << "the three bots have XP in every subtopic";
    // Starts at 1073741824 so that the first row's comparison passes. Equal scores are allowed:
    // 120, 120, 90 counts as best first, 90, 120 does not.
    int previous = 1 << 30;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(rows[i], "nomor"), std::to_string(i + 1));
        // With a start position of 0, rfind gives 0 only when the id begins with "9000", the
        // prefix of the bots' ids.
        EXPECT_EQ(rows[i]->getPlayerId().rfind("9000", 0), 0u) << rows[i]->getPlayerId();
        EXPECT_FALSE(text(rows[i], "name").empty());
        EXPECT_NE(text(rows[i], "lokasi"), "");
        EXPECT_NE(text(rows[i], "lokasi"), "Bumi") << "every bot has a city";
        const int score = std::stoi(text(rows[i], "score_box/score"));
        EXPECT_LE(score, previous) << "best first";
        previous = score;
        EXPECT_NE(rows[i]->getChildByName("foto"), nullptr);
    }
    // Photos load separately from the rows, so their arrival is awaited after the texts have been
    // checked.
    ASSERT_TRUE(pumpUntil([&] { return photosDownloaded(); }))
        << "the photos arrive from the content server";
}

TEST_F(BrowseInteropTest, ASubtopicPageWithItsBannerAndSubtopics) {
    openMainMenuData("topik_sains.png");
    World::getInstance()->_topicName = "Sains";
    ASSERT_TRUE(navigation::push(Route::SubTopicSelect));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<SubTopicSelectState>() && !loading(); }));
    auto* screen = support::findNode<SubTopicSelectState>();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(screen->getBannerLink().find("/promo/"), std::string::npos);
    auto* banner = screen->getChildByName("rootLayout");
    ASSERT_NE(banner, nullptr);
    EXPECT_NE(support::findWidget("gbr_sub"), nullptr);
    // The cache is asked under the path that World gives for the banner's file name, so a picture
    // loaded under another key would not count.
    EXPECT_NE(engine::TextureCache::getInstance()->getTextureForKey(
                  World::getInstance()->getIconPath("banner_sains.png")),
              nullptr)
        << "the banner came from the content server";

    const auto rows = all<SubTopicItem>(screen);
    ASSERT_EQ(rows.size(), 3u);
    // Compared by index, so the order of the rows is checked as well as their names.
    const std::vector<std::string> names = {"Tata Surya", "Tubuh Manusia", "Warna dan Cahaya"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->getName(), names[i]);
    }
    EXPECT_TRUE(support::renderRunningScreen("subtopics.png"));

    // The first subtopic's ranking opens from its info sub-panel, over a snapshot of the page.
    tapNode(rows[0]);
    ASSERT_TRUE(pumpUntil([] { return support::findNode<SubTopicInfoPanel>() != nullptr; }));
    // The panel slides open. Waiting for it to settle gives a steady picture and keeps the button
    // in place for the tap that follows.
    pumpUntil([] { return !support::findNode<TopicPanel>()->isAnimating(); });
    EXPECT_TRUE(support::renderRunningScreen("subtopics_open.png"));
    engine::Director* director = engine::Director::getInstance();
    // The snapshot behind the ranking needs a renderer, which then draws the ranking too.
    director->setRenderer(&snapshotRenderer);
    tapNode(support::findWidget("ranking_button", support::findNode<SubTopicInfoPanel>()));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<RangkingScreen>() && !loading(); }));
    // The page passes the tapped row's name on through World, replacing the "Sains" set above.
    EXPECT_EQ(World::getInstance()->_topicName, "Tata Surya");
    EXPECT_EQ(all<RankItem>(director->getRunningScene()).size(), 3u);
    ASSERT_TRUE(pumpUntil([&] { return photosDownloaded(); }));
    EXPECT_TRUE(support::renderRunningScreen("ranking.png"));
    director->setRenderer(nullptr);
    // Back must close only the ranking and uncover the page it was opened from.
    support::pressBack();
    EXPECT_EQ(support::findNode<RangkingScreen>(), nullptr);
    EXPECT_NE(support::findNode<SubTopicSelectState>(), nullptr);
}

TEST_F(BrowseInteropTest, AnyPlayersInfoWithStatisticsAndFavourites) {
    World* world = World::getInstance();
    // Selects whose page is shown; like the topic name, it is read from World and must be set
    // before the push.
    world->_infoUserId = "900002";
    ASSERT_TRUE(navigation::push(Route::UserInfo));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<UserInfoState>() && !loading(); }));
    auto* screen = support::findNode<UserInfoState>();
    EXPECT_EQ(text(screen, "nama"), "Bima S.");
    EXPECT_EQ(text(screen, "lokasi"), "Yogyakarta");
    EXPECT_EQ(text(screen, "pangkat"), "") << "the server sends no other player's title";
    // The labels are compared with the figures the screen itself holds, because a bot's totals
    // depend on the server's data and are not fixed here.
    const int plays = screen->getStats().at("playCount");
    EXPECT_GT(plays, 0);
    EXPECT_EQ(text(screen, "value_menang"), std::to_string(plays) + " pertandingan");
    // Whole-number division drops the fraction: 7 wins in 12 games are 700 / 12, shown as 58.
    EXPECT_EQ(text(screen, "value_persen"),
              std::to_string(screen->getStats().at("winCount") * 100 / plays));
    EXPECT_GT(std::stoi(text(screen, "value_lvl")), 0);
    const auto favourites = all<SubTopicItem>(screen);
    ASSERT_EQ(favourites.size(), 5u) << "a bot's five best subtopics";
    // The five are listed by name and not by how well the bot does in them.
    EXPECT_TRUE(std::is_sorted(favourites.begin(), favourites.end(),
                               [](auto* a, auto* b) { return a->getName() < b->getName(); }));
    auto* photo = dynamic_cast<RemoteSprite*>(
        support::findWidget("player_info_bg")->getChildByName("foto_pemain"));
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return photo->isDownloaded(); }));
    // The level rings fill in 2 s.
    for (int frame = 0; frame < 130; ++frame) {
        engine::Director::getInstance()->advance(1.0 / 60);
    }
    EXPECT_TRUE(support::renderRunningScreen("user_info.png"));
    support::pressBack();
    EXPECT_EQ(support::findNode<UserInfoState>(), nullptr);
}

TEST_F(BrowseInteropTest, ThePlayersOwnInfoNeedsNoFacebookRead) {
    World* world = World::getInstance();
    world->_infoUserId = PLAYER;
    // Name and title are planted in World and expected back on the labels, which shows that the
    // player's own page takes them from there.
    world->_userNameShort = "Budi S.";
    world->_userPangkat = "Pemula";
    ASSERT_TRUE(navigation::push(Route::UserInfo));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<UserInfoState>() && !loading(); }));
    auto* screen = support::findNode<UserInfoState>();
    EXPECT_EQ(text(screen, "nama"), "Budi S.");
    EXPECT_EQ(text(screen, "pangkat"), "Pemula");
    EXPECT_EQ(text(screen, "value_menang"), "0 pertandingan");
    // With no games played there is nothing to divide by, so the label has to fall back to 0.
    EXPECT_EQ(text(screen, "value_persen"), "0");
}

TEST_F(BrowseInteropTest, AllInvitationsAndReportsBeyondTheMenusLimits) {
    // One more of each than the menu shows: three invitations against two rows, five reports
    // against four. The seeding comes before the menu data is loaded, so that the stored reply
    // contains these games.
    seedGames(3, 5);
    openMainMenuData("topik_sains.png");
    // Both routes are probed, so the test can tell by runningProbe() where a tap led and then
    // inspect what was left in World.
    support::probeRoute(Route::Matchup);
    support::probeRoute(Route::Result);
    engine::Director* director = engine::Director::getInstance();

    // Invitations: two rows and "Lihat Semua" on the menu, all three on their screen.
    auto* invitations =
        menuPanel<InvitationPanel>("invitations", "invitationPlayerIds", "invitationTopicNames");
    // The "Lihat Semua" button counts as an item: two rows and the button make three.
    ASSERT_EQ(invitations->getItems().size(), InvitationPanel::MAX_ITEMS + 1);
    tapNode(all<ViewAllButton>(invitations).front());
    ASSERT_TRUE(pumpUntil([] { return support::findNode<InvitationState>() != nullptr; }));
    auto rows = all<InvitationItem>(director->getRunningScene());
    ASSERT_EQ(rows.size(), 3u);
    // The rows exist before their contents do, so the first one must have children before a
    // picture or a tap makes sense.
    ASSERT_TRUE(pumpUntil([&] { return !rows[0]->getChildren().empty(); }));
    pumpUntil([] { return false; }, 0.5);
    EXPECT_TRUE(support::renderRunningScreen("invitations.png"));
    // Copied before the tap, because the rows belong to a screen that the tap leaves.
    const std::string gameId = rows[2]->getGameId();
    const std::string host = rows[2]->getPlayerId();
    // The third row is the one the menu's limit left out, so this game can be reached only through
    // the full list.
    chooseAction(rows[2], 0);
    ASSERT_TRUE(pumpUntil([] { return support::runningProbe() == "Matchup"; }));
    World* world = World::getInstance();
    EXPECT_EQ(world->_gameMode, 1);
    // The chosen game travels to the next screen through World: its id, its host as the opponent,
    // and its topic.
    EXPECT_EQ(world->_gameId, gameId);
    EXPECT_EQ(world->_opponentId, host);
    EXPECT_EQ(world->_topicName, "Tata Surya");

    // Reports: four rows and "Lihat Semua" on the menu, all five on their screen.
    auto* reports = menuPanel<ReportPanel>("reports", "reportsPlayerIds", "reportTopicNames");
    // Four rows and the button make five items.
    ASSERT_EQ(reports->getItems().size(), ReportPanel::MAX_ITEMS + 1);
    tapNode(all<ViewAllButton>(reports).front());
    ASSERT_TRUE(pumpUntil([] { return support::findNode<ReportState>() != nullptr; }));
    auto finished = all<ReportItem>(director->getRunningScene());
    ASSERT_EQ(finished.size(), 5u);
    pumpUntil([] { return false; }, 0.5);
    EXPECT_TRUE(support::renderRunningScreen("reports.png"));
    const std::string reviewed = finished[4]->getGameId();
    // The fifth report is the one beyond the menu's four rows. Button 1 is "ranking_button", which
    // for a report leads to the result screen.
    chooseAction(finished[4], 1);
    ASSERT_TRUE(pumpUntil([] { return support::runningProbe() == "Result"; }));
    // The flag together with the game id marks this as a look back at a finished game.
    EXPECT_TRUE(world->_showSavedResult);
    EXPECT_EQ(world->_gameId, reviewed);
}

} // namespace
