/*
 * Runs the whole application from launch to the main menu against the development server, and then
 * either reads the menu or accepts a challenge that arrives by push. The first test seeds games
 * through a script before the launch and compares the ids it printed with the rows in the menu's
 * panels. The second opens the push stream, has another player send a challenge over plain HTTP
 * and follows the popup into the match set-up. Both share launchToMenu, which taps the real login
 * button, and both read the outcome from the screens and the World singleton.
 */
#include "DevServerFixture.h"
#include "app/AppDelegate.h"
#include "core/World.h"
#include "engine/base/Director.h"
#include "engine/base/JsonRead.h"
#include "match/MatchupState.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "platform/plugin/PluginManager.h"
#include "platform/push/DesktopPushPlugin.h"
#include "screens/LoadingLayer.h"
#include "screens/LoginState.h"
#include "screens/MainMenuState.h"
#include "services/GcmHelper.h"
#include "services/HttpHelper.h"
#include "services/SocketIOHelper.h"
#include "support/ScreenDriver.h"
#include "ui/GameRowItem.h"
#include "ui/InvitationPanel.h"
#include "ui/ReportPanel.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The game launched as the program launches it, over the real clients and the push stream:
// the start-up's connection check, the login screen and its button, then the main menu.
class LaunchInteropTest : public DevServerFixture {
protected:
    static constexpr const char* PLAYER = "100009";
    static constexpr const char* HOST = "100003";

    void SetUp() override {
        DevServerFixture::SetUp();
        // The server and the push stream answer in real time, so the director has to follow the
        // real clock too.
        wallClock = true;
    }
    void TearDown() override {
        // The socket is closed first, and one frame then lets the director handle what the
        // disconnect left behind before the request helper goes.
        SocketIOHelper::getInstance()->disconnect();
        engine::Director::getInstance()->advance(1.0 / 60);
        HttpHelper::getInstance()->destroy();
        // The services drop their pointer before the plug-in is unloaded, so nothing finds the
        // manager through them while it is being emptied.
        platform::services().plugins = nullptr;
        plugins.unloadPlugin("PushNotification");
        DevServerFixture::TearDown();
    }

    // The push plug-in of the program, its stream opened for the registration the login sends.
    void usePushStream() {
        // Work from the plug-in is queued for the director's main thread, because the screens it
        // may touch belong to that thread.
        auto plugin =
            std::make_unique<platform::DesktopPushPlugin>(pushBase(), [](std::function<void()> f) {
                engine::Director::getInstance()->performInMainThread(std::move(f));
            });
        // The raw pointer is taken before ownership moves to the manager. It is valid until
        // TearDown unloads the plug-in.
        pushPlugin = plugin.get();
        plugins.registerPlugin("PushNotification", std::move(plugin));
        platform::services().plugins = &plugins;
        // The callback is connected before the stream starts, so a message that comes at once
        // already has a receiver.
        ASSERT_TRUE(GcmHelper::connectNativeCallback());
        pushPlugin->start();
    }
    platform::DesktopPushPlugin* pushPlugin = nullptr;

    // Launch, the login screen's button, and the menu once it is built and uncovered.
    MainMenuState* launchToMenu() {
        application.applicationDidFinishLaunching();
        engine::ui::Widget* button = nullptr;
        // The button has to be found and shown while the login state is present. Each pass looks
        // it up anew, since the start-up may replace the screen.
        if (!pumpUntil(
                [&] {
                    button = support::findWidget("rootPanel/loginScreen/login_button");
                    return support::findNode<LoginState>() && button && support::isShown(button);
                },
                20.0)) {
            // ASSERT macros return without a value and cannot be used in a function that returns a
            // pointer. The failure is recorded here, and the caller checks for null.
            ADD_FAILURE() << "no login button after launch";
            return nullptr;
        }
        // The button takes the tap once the panel stands still.
        pumpUntil([] { return false; }, 0.5);
        support::tapAt(support::centreOf(button));
        MainMenuState* menu = nullptr;
        if (!pumpUntil(
                [&] {
                    menu = support::findNode<MainMenuState>();
                    // A menu that is built may still lie under the loading layer, so the layer
                    // must be gone as well.
                    return menu && menu->isGuiReady() && !support::findNode<LoadingLayer>();
                },
                30.0)) {
            ADD_FAILURE() << "no main menu after the login";
            return nullptr;
        }
        return menu;
    }

    // Other test users host games against the player (tests/interop_game/seed_games.js); the
    // ids of the games left as invitations and of the finished ones.
    void seedGames(int invitations, int reports, std::set<std::string>& waiting,
                   std::set<std::string>& finished) {
        // The script is run through the shell with the server's address, the player and the two
        // counts as its arguments, so node must be on the path.
        const std::string command = "node " + std::string(BRENVIA_SOURCE_DIR) +
                                    "/tests/interop_game/seed_games.js " + mainBase() + " " +
                                    PLAYER + " " + std::to_string(invitations) + " " +
                                    std::to_string(reports);
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        char line[128];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            // Cuts the line ending. For a line of nothing but line ends the search gives npos, and
            // npos + 1 is 0, so the whole text is erased.
            text.erase(text.find_last_not_of("\r\n") + 1);
            if (text.rfind("invitation ", 0) == 0) {
                // The prefix has 11 characters, so "invitation 42" gives "42"; for "report " it is
                // 7. Lines with neither prefix are ignored.
                waiting.insert(text.substr(11));
            } else if (text.rfind("report ", 0) == 0) {
                finished.insert(text.substr(7));
            }
        }
        // pclose waits for the script to end and returns its status, so a script that fails after
        // printing some ids still fails the test.
        ASSERT_EQ(pclose(out), 0) << command;
    }

    // Collects the game ids from the panels of one type anywhere below the menu. The tree is
    // walked with a stack of its own, and the order of the visits does not matter because the
    // result is a set. Items that are not game rows are skipped.
    template <class Panel> static std::set<std::string> gamesIn(MainMenuState* menu) {
        std::set<std::string> ids;
        std::vector<engine::Node*> nodes = {menu};
        while (!nodes.empty()) {
            engine::Node* node = nodes.back();
            nodes.pop_back();
            if (auto* panel = dynamic_cast<Panel*>(node)) {
                for (TopicContentItem* item : panel->getItems()) {
                    if (auto* row = dynamic_cast<GameRowItem*>(item)) {
                        ids.insert(row->getGameId());
                    }
                }
            }
            nodes.insert(nodes.end(), node->getChildren().begin(), node->getChildren().end());
        }
        return ids;
    }

    AppDelegate application;
    platform::PluginManager plugins;
};

TEST_F(LaunchInteropTest, LaunchLoginAndTheMenuShowsWhatTheServerHoldsForThePlayer) {
    std::set<std::string> waiting;
    std::set<std::string> finished;
    // The games must exist before the launch, since the menu shows what the server held when it
    // was loaded.
    seedGames(2, 2, waiting, finished);
    // The ids are kept in sets, so a size of two also means that the two ids differ.
    ASSERT_EQ(waiting.size(), 2u);
    ASSERT_EQ(finished.size(), 2u);
    useGameClients(PLAYER);
    MainMenuState* menu = launchToMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(World::getInstance()->_userId, PLAYER);
    // Comparing whole sets catches a missing game as well as one that should not be there.
    EXPECT_EQ(gamesIn<InvitationPanel>(menu), waiting) << "the games left for the player";
    EXPECT_EQ(gamesIn<ReportPanel>(menu), finished) << "the games the player finished";

    // Each results row reads from the server how its game ended.
    std::vector<ReportItem*> rows;
    std::vector<engine::Node*> nodes = {menu};
    while (!nodes.empty()) {
        engine::Node* node = nodes.back();
        nodes.pop_back();
        if (auto* row = dynamic_cast<ReportItem*>(node)) {
            rows.push_back(row);
        }
        nodes.insert(nodes.end(), node->getChildren().begin(), node->getChildren().end());
    }
    // Checked before the wait below, because all_of is true for an empty range and would pass with
    // no rows at all.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return std::all_of(rows.begin(), rows.end(),
                               [](ReportItem* row) { return row->getResult().isFinal(); });
        },
        15.0));
    for (ReportItem* row : rows) {
        EXPECT_NE(row->getInfoText().find(row->getResult().text()), std::string::npos)
            << row->getInfoText();
    }
}

TEST_F(LaunchInteropTest, AChallengePushedWhileTheMenuRunsIsAcceptedIntoTheMatchSetUp) {
    useGameClients(PLAYER);
    usePushStream();
    // An ASSERT inside usePushStream only leaves that function, so the test has to stop here
    // itself if the set-up failed.
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(launchToMenu(), nullptr);
    // The stream opens with the token of the player's login, as the program's login hands it.
    pushPlugin->setAccessToken(facebook->getAccessToken());
    // The condition is never true, so this simply runs the game for half a second and gives the
    // stream time to open before the challenge is sent.
    pumpUntil([] { return false; }, 0.5);
    // Another player challenges the one in the menu: a live game, its push on the stream.
    std::string nonce;
    // The host's calls go past HttpHelper, whose nonce chain belongs to the player signed in to
    // the game. The host has a chain of its own, started by this login.
    const std::string token = devLogin(HOST, "user_friends");
    const platform::HttpResponse login =
        request(mainBase() + "/api/login/user/" + HOST + "/token/" + token + "/regid/null", "POST");
    ASSERT_EQ(login.statusCode, 200) << login.body;
    rapidjson::Document doc;
    ASSERT_TRUE(engine::json::parseQuietly(doc, login.body));
    nonce = engine::json::text(doc, {"nonce"});
    // The nonce in the body is a hash of the one the login returned. It is a number but is sent as
    // a JSON string, as in {"nonce":"123"}.
    const platform::HttpResponse challenge =
        request(mainBase() + "/api/game/topic/Tata_Surya/player/" + HOST +
                    "/name/Agus_S./opponent/" + PLAYER + "/challenge",
                "POST",
                R"({"nonce":")" +
                    std::to_string(
                        HttpHelper::generateNonce(nonce, platform::Settings::current().nonceSeed)) +
                    "\"}");
    ASSERT_EQ(challenge.statusCode, 200) << challenge.body;
    ASSERT_TRUE(engine::json::parseQuietly(doc, challenge.body));
    const std::string gameId = engine::json::text(doc, {"gameId"});
    // The answer must carry this member; without it the game would not be the live one that the
    // popup is expected for.
    ASSERT_TRUE(engine::json::member(doc, "waitForOpponent")) << challenge.body;

    engine::ui::Widget* accept = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            accept = support::findWidget("challenge_root/panel_awal/oke_button");
            return accept && support::isShown(accept);
        },
        20.0))
        << "no challenge popup over the menu";
    pumpUntil([] { return false; }, 0.5);
    support::tapAt(support::centreOf(accept));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<MatchupState>() != nullptr; }, 20.0))
        << "no match set-up after accepting";
    World* world = World::getInstance();
    EXPECT_EQ(world->_gameMode, 2);
    // World must now describe the pushed game: the id the host was given, the host as opponent,
    // and the topic with a space where the request path had an underscore.
    EXPECT_EQ(world->_gameId, gameId);
    EXPECT_EQ(world->_opponentId, HOST);
    EXPECT_EQ(world->_topicName, "Tata Surya");
}

} // namespace
