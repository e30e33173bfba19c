/*
 * Signs the game in, stops the server and opens the main menu, which must end with the
 * no-connection screen on top. The server then returns and a tap on "coba_button" must bring the
 * menu back. The order matters: sign-in needs a live server, the menu must open without one, and
 * the tap must follow the restart.
 */
#include "DevServerFixture.h"
#include "engine/base/Director.h"
#include "flow/Navigation.h"
#include "screens/LoadingLayer.h"
#include "screens/MainMenuState.h"
#include "screens/NoConnectionState.h"
#include "services/AdHelper.h"
#include "support/ScreenDriver.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The game while the development server is stopped and started again on its port, with its
// state kept in a file so that the player's sign-in outlives the restart.
class NoConnectionInteropTest : public DevServerFixture {
protected:
    std::string stateFile() const override { return _state.string(); }
    void TearDown() override {
        DevServerFixture::TearDown();
        // SQLite keeps its write-ahead log and shared memory beside the database under these
        // suffixes. Removing a file that does not exist is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(_state.string() + suffix);
        }
    }

    // The process id keeps parallel test processes apart: process 4711 uses
    // brenvia_no_connection_4711.db.
    std::filesystem::path _state = std::filesystem::temp_directory_path() /
                                   ("brenvia_no_connection_" + std::to_string(getpid()) + ".db");
};

TEST_F(NoConnectionInteropTest, TheMenuGoesOnWhereItStoppedOnceTheServerIsBack) {
    useGameClients("100001");
    ASSERT_TRUE(loginGamePlayer("100001"));
    AdHelper::getInstance()->_internalAds.clear();

    server.stop();
    ASSERT_TRUE(navigation::replace(navigation::Route::MainMenu));
    ASSERT_TRUE(pumpUntil([] { return support::findNode<NoConnectionState>() != nullptr; }, 20.0))
        << "the menu's request gave up";
    EXPECT_EQ(engine::Director::getInstance()->getSceneStackSize(), 2u) << "over the menu";

    ASSERT_TRUE(killAndRestartServer()) << server.error();
    ASSERT_TRUE(support::tap("coba_button"));
    MainMenuState* menu = nullptr;
    // The menu is looked up afresh on each pass, and the null check must come before isGuiReady().
    ASSERT_TRUE(pumpUntil(
        [&] {
            menu = support::findNode<MainMenuState>();
            return menu && menu->isGuiReady() && !support::findNode<LoadingLayer>();
        },
        30.0));
    EXPECT_EQ(support::findNode<NoConnectionState>(), nullptr);
}

} // namespace
