#pragma once

#include "ProgramRun.h"
#include "engine/image/Image.h"
#include "interop/support/DevPasswords.h"
#include "interop/support/NodeProcess.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// Where a program finds the game server and its push service; 0: the server's own ports.
struct Endpoint {
    int port = 0;
    int pushPort = 0;
};

// The development server on free loopback ports (bots' delays scaled down) with the test's
// control port, and `brenvia` processes run against it with scripts of tests/e2e. A failed
// play keeps its screenshots and prints each program's last lines: the step, the screen and
// the screenshot path.
class ProgramFixture : public ::testing::Test {
protected:
    // Further flags of e2e_server.js for every test of the fixture.
    virtual std::vector<std::string> serverFlags() const { return {}; }

    void SetUp() override {
        startServer(serverFlags());
        shots = std::filesystem::temp_directory_path() /
                ("brenvia-e2e-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(shots);
        std::filesystem::create_directories(shots);
    }
    void TearDown() override {
        display.finish(0);
        server.terminate(30);
        if (!HasFailure()) {
            std::filesystem::remove_all(shots);
        }
    }

    // Starts the server on free ports; `more` are further flags of e2e_server.js.
    void startServer(const std::vector<std::string>& more) {
        pushPort = interop::unusedLoopbackPort();
        controlPort = interop::unusedLoopbackPort();
        // The server, the seeding script and the program read the same passwords.
        interop::devPasswordsFile();
        std::vector<std::string> args = {std::to_string(interop::unusedLoopbackPort()),
                                         std::to_string(pushPort), std::to_string(controlPort),
                                         "0.1"};
        args.insert(args.end(), more.begin(), more.end());
        ASSERT_TRUE(server.start("../e2e/e2e_server.js", args)) << server.error();
    }

    // The command line of one player: its settings, the display mode, the script.
    std::string command(const std::string& user, const std::string& script, const std::string& mode,
                        const std::string& folder, const std::string& extra = "",
                        Endpoint at = {}) const {
        const std::string port = std::to_string(at.port ? at.port : server.port());
        const std::string main = "http://127.0.0.1:" + port;
        std::string line =
            "env BRENVIA_GAME_SERVER_HOST=127.0.0.1 BRENVIA_GAME_SERVER_PORT=" + port +
            " BRENVIA_PUSH_PORT=" + std::to_string(at.pushPort ? at.pushPort : pushPort) +
            " BRENVIA_CONTENT_SERVER_HOST=127.0.0.1:" + port +
            " BRENVIA_LOCAL_SERVER_ADDRESS=127.0.0.1 BRENVIA_GRAPH_BASE=" + main +
            "/graph BRENVIA_CONNECTION_CHECK_URL=" + main +
            "/health BRENVIA_PLUGIN_LOG=" + (shots / (folder + ".jsonl")).string();
        if (mode == "xvfb") {
            line += " DISPLAY=:" + displayNumber;
        }
        line += std::string(" ") + BRENVIA_PROGRAM + (mode == "headless" ? " --headless" : "") +
                " --user " + user +
                (script.empty() ? "" : " --script " + std::string(BRENVIA_E2E_DIR) + "/" + script) +
                " --screenshot-dir " + (shots / folder).string() + extra;
        return line;
    }

    // Runs one player to its end; its exit status.
    int play(const std::string& script, const std::string& mode,
             const std::string& user = "100001") {
        if (mode == "xvfb" && !startDisplay()) {
            return -1;
        }
        ProgramRun run;
        run.start(command(user, script, mode, "shots"), shots / (script + ".log"));
        const int status = run.finish(120);
        if (status != 0) {
            std::printf("%s as %s (%s), exit %d:\n%s\n", script.c_str(), user.c_str(), mode.c_str(),
                        status, run.tail().c_str());
        }
        return status;
    }

    // An X server of its own for the players of one test: its display number, from -displayfd.
    bool startDisplay() {
        if (!displayNumber.empty()) {
            return true;
        }
        if (std::system("command -v Xvfb >/dev/null") != 0) {
            ADD_FAILURE() << "Xvfb is missing: run scripts/install-deps.sh";
            return false;
        }
        displayNumber = startXvfb(display, shots / "xvfb.log");
        if (displayNumber.empty()) {
            ADD_FAILURE() << "Xvfb did not start: " << display.tail();
        }
        return !displayNumber.empty();
    }

    // What the server holds for `user` about the latest finished game against `opponent`.
    rapidjson::Document stored(const std::string& user, const std::string& opponent) {
        rapidjson::Document doc;
        doc.Parse(
            e2e::httpGet(controlPort, "/stored?user=" + user + "&opponent=" + opponent).c_str());
        EXPECT_TRUE(doc.IsObject() && doc.HasMember("result") && doc["result"].IsObject())
            << "the server holds no result for " << user;
        return doc;
    }

    static std::string member(const rapidjson::Value& object, const char* name) {
        if (!object.IsObject() || !object.HasMember(name)) {
            return "";
        }
        const rapidjson::Value& value = object[name];
        return value.IsString() ? value.GetString()
               : value.IsInt()  ? std::to_string(value.GetInt())
                                : "";
    }

    // The one text a print step found at the path; "" when it found none or several.
    static std::string shown(const ProgramRun& run, const std::string& path) {
        const std::vector<std::string> texts = run.printed(path);
        return texts.size() == 1 ? texts.front() : "";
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

    // A live match between two programs, each reaching the server at its endpoint.
    void playLive(const std::string& mode, Endpoint hostAt = {}, Endpoint guestAt = {});

    interop::NodeProcess server;
    ProgramRun display;
    std::string displayNumber;
    int pushPort = 0;
    int controlPort = 0;
    std::filesystem::path shots;
};

} // namespace e2e
