#include "engine/image/Image.h"
#include "interop/support/NodeProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The development server on free loopback ports and `brenvia` run against it.
class ProgramE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        startServer({});
        shots = std::filesystem::temp_directory_path() /
                ("brenvia-e2e-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(shots);
    }
    void TearDown() override {
        server.stop();
        std::filesystem::remove_all(shots);
    }
    // Starts the development server on free ports; `more` are the launcher's further arguments.
    void startServer(std::vector<std::string> more) {
        pushPort = interop::unusedLoopbackPort();
        std::vector<std::string> args = {std::to_string(interop::unusedLoopbackPort()),
                                         std::to_string(pushPort)};
        args.insert(args.end(), more.begin(), more.end());
        ASSERT_TRUE(server.start("devserver_launcher.js", args)) << server.error();
    }

    // Runs the program as the development player with a script of tests/e2e; its exit status.
    int play(const std::string& script, const std::string& mode,
             const std::string& user = "100001") {
        const std::string main = "http://127.0.0.1:" + std::to_string(server.port());
        std::string command =
            "env BRENVIA_GAME_SERVER_HOST=127.0.0.1 BRENVIA_GAME_SERVER_PORT=" +
            std::to_string(server.port()) + " BRENVIA_PUSH_PORT=" + std::to_string(pushPort) +
            " BRENVIA_CONTENT_SERVER_HOST=127.0.0.1:" + std::to_string(server.port()) +
            " BRENVIA_GRAPH_BASE=" + main + "/graph BRENVIA_CONNECTION_CHECK_URL=" + main +
            "/health BRENVIA_PLUGIN_LOG=" + (shots / "plugins.jsonl").string() + " ";
        command += mode == "xvfb" ? "xvfb-run -a -s '-screen 0 600x854x24' " : "";
        command += std::string(BRENVIA_PROGRAM) + (mode == "headless" ? " --headless" : "") +
                   " --user " + user + " --script " + BRENVIA_E2E_DIR + "/" + script +
                   " --screenshot-dir " + shots.string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A picture that shows something: many different colours.
    static void expectNotBlank(const std::filesystem::path& path) {
        engine::Image image;
        ASSERT_TRUE(image.loadFromFile(path.string())) << path;
        EXPECT_EQ(image.width(), 600);
        EXPECT_EQ(image.height(), 854);
        std::set<std::uint32_t> colours;
        const std::uint8_t* pixels = image.data();
        for (int i = 0; i < image.width() * image.height(); i += 97) {
            const std::uint8_t* p = pixels + 4 * i;
            colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
        EXPECT_GT(colours.size(), 8u) << path << " looks blank";
    }

    interop::NodeProcess server;
    int pushPort = 0;
    std::filesystem::path shots;
};

TEST_F(ProgramE2ETest, HeadlessLaunchReachesTheLoginAndSignsIn) {
    ASSERT_EQ(play("launch_login.script", "headless"), 0);
    expectNotBlank(shots / "login.png");
}

TEST_F(ProgramE2ETest, UnderXvfbLaunchReachesTheLoginAndSignsIn) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null"), 0)
        << "xvfb-run is missing: run scripts/install-deps.sh";
    ASSERT_EQ(play("launch_login.script", "xvfb"), 0);
    expectNotBlank(shots / "login.png");
}

TEST_F(ProgramE2ETest, AFailedWaitEndsWithStatusOneAndABadScriptWithTwo) {
    EXPECT_EQ(play("failing.script", "headless"), 1);
    EXPECT_EQ(play("missing.script", "headless"), 2);
}

#if BRENVIA_HAS_MAIN_MENU
TEST_F(ProgramE2ETest, HeadlessAndUnderXvfbTheLoginReachesTheMenu) {
    for (const char* mode : {"headless", "xvfb"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(play("login_to_menu.script", mode), 0);
        expectNotBlank(shots / "menu.png");
        std::filesystem::remove(shots / "menu.png");
    }
}
#endif

#if BRENVIA_HAS_MAIN_MENU && BRENVIA_HAS_TAP_TEXT
// Two programs press "Lawan Acak" on the same subtopic at the same time: each finds the other
// (the server's bot would come only after two minutes) and they play the live match to its
// result, one headless and one under Xvfb.
TEST_F(ProgramE2ETest, TwoPlayersPressingLawanAcakPlayEachOther) {
    ASSERT_EQ(std::system("command -v xvfb-run >/dev/null"), 0)
        << "xvfb-run is missing: run scripts/install-deps.sh";
    server.stop();
    startServer({"--match-bot-after", "120"});
    int first = -1;
    std::thread other([&] { first = play("random_opponent_100001.script", "headless", "100001"); });
    const int second = play("random_opponent_100003.script", "xvfb", "100003");
    other.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    for (const char* shot :
         {"matchup_100001", "result_100001", "matchup_100003", "result_100003"}) {
        expectNotBlank(shots / (std::string(shot) + ".png"));
    }
}
#endif

} // namespace
