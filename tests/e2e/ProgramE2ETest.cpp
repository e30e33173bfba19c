#include "ProgramRun.h"
#include "engine/image/Image.h"
#include "interop/support/DevPasswords.h"
#include "interop/support/NodeProcess.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::ProgramRun;

// The development server on free loopback ports (bots' delays scaled down) with the test's
// control port, and `brenvia` processes run against it with scripts of tests/e2e. A failed
// play keeps its screenshots and prints each program's last lines: the step, the screen and
// the screenshot path.
class ProgramE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        startServer({});
        shots = std::filesystem::temp_directory_path() /
                ("brenvia-e2e-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(shots);
        std::filesystem::create_directories(shots);
    }
    void TearDown() override {
        display.finish(0);
        server.stop();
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
                        const std::string& folder, const std::string& extra = "") const {
        const std::string port = std::to_string(server.port());
        const std::string main = "http://127.0.0.1:" + port;
        std::string line =
            "env BRENVIA_GAME_SERVER_HOST=127.0.0.1 BRENVIA_GAME_SERVER_PORT=" + port +
            " BRENVIA_PUSH_PORT=" + std::to_string(pushPort) +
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
        display.start("Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24", shots / "xvfb.log");
        // The number comes on a line of its own among Xvfb's warnings.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (displayNumber.empty() && std::chrono::steady_clock::now() < deadline) {
            std::istringstream lines(display.output());
            for (std::string line; std::getline(lines, line) && displayNumber.empty();) {
                if (!line.empty() && lines.good() &&
                    line.find_first_not_of("0123456789") == std::string::npos) {
                    displayNumber = line;
                }
            }
            display.waitForOutput("\n", 0.2);
        }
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

    void playLive(const std::string& mode);
    void checkEveryScreenAt(const std::string& size);

    interop::NodeProcess server;
    ProgramRun display;
    std::string displayNumber;
    int pushPort = 0;
    int controlPort = 0;
    std::filesystem::path shots;
};

TEST_F(ProgramE2ETest, HeadlessLaunchReachesTheLoginAndSignsIn) {
    ASSERT_EQ(play("launch_login.script", "headless"), 0);
    expectNotBlank(shots / "shots" / "login.png");
}

TEST_F(ProgramE2ETest, UnderXvfbLaunchReachesTheLoginAndSignsIn) {
    ASSERT_EQ(play("launch_login.script", "xvfb"), 0);
    expectNotBlank(shots / "shots" / "login.png");
}

// A player with only a mouse under a real X server: login, the friend list, a player's info and
// back, the menu again through the mouse's back button, a topic's subtopics (the menu dragged
// until it shows), a ranking and its close, the options and logout. pointer_only.script only
// waits and says where each control is; every press is xdotool's.
TEST_F(ProgramE2ETest, UnderXvfbThePointerAloneLeadsThroughTheScreens) {
    if (std::system("command -v xdotool >/dev/null") != 0) {
        FAIL() << "xdotool is missing: run scripts/install-deps.sh";
    }
    ASSERT_TRUE(startDisplay());
    ProgramRun run;
    run.start(command("100003", "pointer_only.script", "xvfb", "shots"), shots / "pointer.log");
    const std::string x = "DISPLAY=:" + displayNumber + " xdotool ";
    std::string window;
    std::size_t located = 0;
    // The next "brenvia: at NAME X Y" line: the window pixel of the control to press.
    auto nextPlace = [&](double seconds, int& px, int& py) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream lines(run.output());
            std::size_t seen = 0;
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("brenvia: at ", 0) == 0 && seen++ == located) {
                    const std::size_t last = line.rfind(' ');
                    const std::size_t before = line.rfind(' ', last - 1);
                    px = std::atoi(line.substr(before + 1, last - before - 1).c_str());
                    py = std::atoi(line.substr(last + 1).c_str());
                    ++located;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    auto press = [&](const char* what, const std::string& button = "1") {
        int px = 0;
        int py = 0;
        if (!nextPlace(40, px, py)) {
            ADD_FAILURE() << "no place for " << what << ":\n" << run.tail();
            return false;
        }
        if (window.empty()) {
            FILE* found = ::popen((x + "search --sync --name '^Brenvia' 2>/dev/null").c_str(), "r");
            char id[64] = {};
            if (found && std::fgets(id, sizeof id, found)) {
                window = std::string(id).substr(0, std::string(id).find('\n'));
            }
            if (found) {
                ::pclose(found);
            }
        }
        const std::string move = "mousemove --window " + window + " " + std::to_string(px) + " " +
                                 std::to_string(py) + " sleep 0.15 click " + button;
        EXPECT_EQ(std::system((x + move).c_str()), 0) << what;
        return true;
    };
    ASSERT_TRUE(press("the login button"));
    ASSERT_TRUE(press("Tata Surya in the menu"));
    ASSERT_TRUE(press("Mulai"));
    ASSERT_TRUE(press("Rina W.'s photo"));
    ASSERT_TRUE(press("the player page's back control"));
    int px = 0;
    int py = 0;
    ASSERT_TRUE(nextPlace(40, px, py)) << run.tail();
    // The friend list's back: the mouse's back button (X11's button 8).
    ASSERT_EQ(std::system((x + "click 8").c_str()), 0);
    // Dragged up until the topic shows; the script says where once it does.
    for (int drag = 0; drag < 12 && !run.waitForOutput("brenvia: at Sains", 1.5); ++drag) {
        std::system((x + "mousemove --window " + window +
                     " 300 700 mousedown 1 sleep 0.05 "
                     "mousemove --window " +
                     window + " 300 600 sleep 0.05 mousemove --window " + window +
                     " 300 450 sleep 0.05 mousemove --window " + window +
                     " 300 300 sleep 0.1 mouseup 1")
                        .c_str());
    }
    ASSERT_TRUE(press("Sains in Semua Kategori"));
    ASSERT_TRUE(press("Tata Surya on the topic's page"));
    ASSERT_TRUE(press("Peringkat"));
    ASSERT_TRUE(press("the ranking's close"));
    ASSERT_TRUE(press("Pengaturan"));
    ASSERT_TRUE(press("Keluar Akun"));
    ASSERT_EQ(run.finish(60), 0) << run.tail();
    expectNotBlank(shots / "shots" / "logged_out.png");
}

TEST_F(ProgramE2ETest, AFailedWaitEndsWithStatusOneAndABadScriptWithTwo) {
    EXPECT_EQ(play("failing.script", "headless"), 1);
    EXPECT_TRUE(std::filesystem::exists(shots / "shots" / "failed_line_3.png"))
        << "a failed step leaves its screenshot";
    EXPECT_EQ(play("missing.script", "headless"), 2);
}

TEST_F(ProgramE2ETest, HeadlessAndUnderXvfbTheLoginReachesTheMenu) {
    for (const char* mode : {"headless", "xvfb"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(play("login_to_menu.script", mode), 0);
        expectNotBlank(shots / "shots" / "menu.png");
        std::filesystem::remove(shots / "shots" / "menu.png");
    }
}

// Two players live: Rizky K. (100005) waits in the main menu; Agus S. (100003) challenges him
// from the friend list; the popup comes through the push stream, both play six rounds seeing
// each other's answers arrive, and their results agree with each other and with the server.
void ProgramE2ETest::playLive(const std::string& mode) {
    if (mode == "xvfb") {
        ASSERT_TRUE(startDisplay());
    }
    ProgramRun guest;
    ProgramRun host;
    guest.start(command("100005", "live_guest.script", mode, "guest"), shots / "guest.log");
    ASSERT_TRUE(guest.waitForOutput("menu.png", 60)) << "the guest never reached the menu:\n"
                                                     << guest.tail();
    host.start(command("100003", "live_host.script", mode, "host"), shots / "host.log");
    const int hostStatus = host.finish(240);
    const int guestStatus = guest.finish(60);
    ASSERT_EQ(hostStatus, 0) << "host (Agus S.):\n" << host.tail();
    ASSERT_EQ(guestStatus, 0) << "guest (Rizky K.):\n" << guest.tail();

    // Each saw the other's points grow during the match to what the other's result shows.
    EXPECT_EQ(shown(host, "skor1"), shown(host, "poin_value1"));
    EXPECT_EQ(shown(host, "skor2"), shown(guest, "poin_value1"));
    EXPECT_EQ(shown(guest, "skor2"), shown(host, "poin_value1"));

    const rapidjson::Document asHost = stored("100003", "100005");
    const rapidjson::Document asGuest = stored("100005", "100003");
    ASSERT_FALSE(HasFailure());
    const rapidjson::Value& hostResult = asHost["result"];
    const rapidjson::Value& guestResult = asGuest["result"];
    const int hostTotal = std::atoi(shown(host, "total_value1").c_str());
    const int guestTotal = std::atoi(shown(guest, "total_value1").c_str());
    EXPECT_EQ(shown(host, "total_value1"), member(hostResult, "player_a_score"));
    EXPECT_EQ(shown(guest, "total_value1"), member(hostResult, "player_b_score"));
    EXPECT_EQ(member(guestResult, "player_a_score"), member(hostResult, "player_b_score"));
    for (const ProgramRun* run : {&host, &guest}) {
        const int points = std::atoi(shown(*run, "poin_value1").c_str());
        const int end = std::atoi(shown(*run, "bonus_akhir_value1").c_str());
        const int win = std::atoi(shown(*run, "bonus_menang_value1").c_str());
        EXPECT_EQ(end, 35);
        EXPECT_EQ(std::atoi(shown(*run, "total_value1").c_str()), points + end + win);
    }
    if (hostTotal != guestTotal) {
        const bool hostWon = hostTotal > guestTotal;
        EXPECT_EQ(shown(host, "label_menang"), hostWon ? "Kamu Menang" : "Kamu Kalah");
        EXPECT_EQ(shown(guest, "label_menang"), hostWon ? "Kamu Kalah" : "Kamu Menang");
        EXPECT_EQ(member(hostResult, "head2head_score"), hostWon ? "1-0" : "0-1");
    } else {
        EXPECT_EQ(shown(host, "label_menang"), shown(guest, "label_menang"));
    }
    // Head-to-head, titles and levels as each side sees them.
    EXPECT_EQ(shown(host, "score_akhir_1") + "-" + shown(host, "score_akhir_2"),
              member(hostResult, "head2head_score"));
    EXPECT_EQ(shown(guest, "score_akhir_1") + "-" + shown(guest, "score_akhir_2"),
              member(guestResult, "head2head_score"));
    EXPECT_EQ(shown(host, "pangkat_0"), member(hostResult, "player_a_pangkat"));
    EXPECT_EQ(shown(host, "pangkat_1"), member(hostResult, "player_b_pangkat"));
    EXPECT_EQ(shown(guest, "pangkat_0"), member(guestResult, "player_a_pangkat"));
    EXPECT_EQ(shown(guest, "pangkat_1"), member(guestResult, "player_b_pangkat"));
    EXPECT_EQ(shown(host, "level"), member(asHost["info"], "totalLevel"));
    EXPECT_EQ(shown(guest, "level"), member(asGuest["info"], "totalLevel"));
    EXPECT_EQ(member(hostResult, "total_xp_a"), std::to_string(hostTotal));
    expectNotBlank(shots / "host" / "result.png");
    expectNotBlank(shots / "guest" / "popup.png");
}

// Asynchronous: Andi G. (100007) challenges Dimas F. (100009), who is not connected, plays
// alone and saves; Dimas starts later, finds the game among his turns, plays it against the
// stored record and sees the result; Andi then opens the finished game's review.
TEST_F(ProgramE2ETest, AsynchronousChallengePlayedLaterAndReviewed) {
    ProgramRun host;
    host.start(command("100007", "async_host.script", "headless", "host"), shots / "host.log");
    ASSERT_EQ(host.finish(180), 0) << "host (Andi G.):\n" << host.tail();
    ProgramRun guest;
    guest.start(command("100009", "async_guest.script", "headless", "guest"), shots / "guest.log");
    ASSERT_EQ(guest.finish(180), 0) << "guest (Dimas F.):\n" << guest.tail();
    ProgramRun review;
    review.start(command("100007", "async_review.script", "headless", "review"),
                 shots / "review.log");
    ASSERT_EQ(review.finish(120), 0) << "review (Andi G.):\n" << review.tail();

    const rapidjson::Document asHost = stored("100007", "100009");
    ASSERT_FALSE(HasFailure());
    const rapidjson::Value& result = asHost["result"];
    EXPECT_EQ(shown(review, "total_value1"), member(result, "player_a_score"));
    EXPECT_EQ(shown(guest, "total_value1"), member(result, "player_b_score"));
    EXPECT_EQ(shown(review, "score_akhir_1") + "-" + shown(review, "score_akhir_2"),
              member(result, "head2head_score"));
    EXPECT_EQ(shown(guest, "score_akhir_1"), shown(review, "score_akhir_2"));
    EXPECT_EQ(shown(review, "pangkat_0"), member(result, "player_a_pangkat"));
    EXPECT_EQ(shown(review, "pangkat_1"), member(result, "player_b_pangkat"));
    const int hostTotal = std::atoi(shown(review, "total_value1").c_str());
    const int guestTotal = std::atoi(shown(guest, "total_value1").c_str());
    // The host's points of the stored record come back in the review's total.
    const int hostPoints = std::atoi(shown(host, "poin_value1").c_str());
    EXPECT_EQ(hostTotal, hostPoints + 35 +
                             (hostTotal > guestTotal    ? 90
                              : hostTotal == guestTotal ? 45
                                                        : 0));
    if (hostTotal != guestTotal) {
        EXPECT_EQ(shown(review, "label_menang"),
                  hostTotal > guestTotal ? "Kamu Menang" : "Kamu Kalah");
        EXPECT_EQ(shown(guest, "label_menang"),
                  hostTotal > guestTotal ? "Kamu Kalah" : "Kamu Menang");
    }
    expectNotBlank(shots / "review" / "review.png");
}

// From a notification: Eko S. (100011) has no game running, only a phone holding his push
// stream; Dimas F. (100009) challenges him live. The message that reached the phone starts
// `brenvia --push-message`, which signs in and goes straight into that match's set-up (mode 2):
// both meet there and play its first round.
TEST_F(ProgramE2ETest, APushMessageStartsStraightIntoTheLiveMatchSetUp) {
    rapidjson::Document phone;
    phone.Parse(e2e::httpGet(controlPort, "/phone?user=100011").c_str());
    ASSERT_TRUE(phone.IsObject() && phone.HasMember("regid")) << "no phone stream";
    ProgramRun host;
    host.start(command("100009", "push_host.script", "headless", "host"), shots / "host.log");
    const std::string message = e2e::httpGet(controlPort, "/phone/next?user=100011");
    rapidjson::Document push;
    push.Parse(message.c_str());
    ASSERT_TRUE(push.IsObject()) << "no push message: " << message << "\nhost:\n" << host.tail();
    EXPECT_EQ(member(push, "action"), "challenge");
    EXPECT_EQ(member(push, "userIdLawan"), "100009");
    ASSERT_EQ(message.find('\''), std::string::npos);
    ProgramRun guest;
    guest.start(command("100011", "push_guest.script", "headless", "guest",
                        " --push-message '" + message + "'"),
                shots / "guest.log");
    const int guestStatus = guest.finish(180);
    const int hostStatus = host.finish(60);
    ASSERT_EQ(guestStatus, 0) << "guest (Eko S.):\n" << guest.tail();
    ASSERT_EQ(hostStatus, 0) << "host (Dimas F.):\n" << host.tail();
    expectNotBlank(shots / "guest" / "matchup.png");
}

// Around the match: a subtopic's ranking, a ranked player's info, a topic's subtopics, the
// options and their switches, logout and login as another player with nothing of the first
// left on screen; every check is a step of around.script.
TEST_F(ProgramE2ETest, AroundTheMatchAndLoginAsAnotherPlayer) {
    ASSERT_EQ(play("around.script", "headless", "100003"), 0);
    for (const char* shot : {"ranking", "player_info", "subtopics", "options", "second_player"}) {
        expectNotBlank(shots / "shots" / (std::string(shot) + ".png"));
    }
}

// Every screen of scripts/screenshots.script, with the server's data for a player who has
// played, passes the layout check (check-layout after each screenshot) at a frame size.
void ProgramE2ETest::checkEveryScreenAt(const std::string& size) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    ASSERT_EQ(std::system(("node " + std::string(BRENVIA_SOURCE_DIR) + "/scripts/seed_games.js " +
                           base + " 100003 >/dev/null")
                              .c_str()),
              0);
    std::ifstream tour(std::string(BRENVIA_SOURCE_DIR) + "/scripts/screenshots.script");
    std::ofstream checked(shots / "checked_tour.script");
    for (std::string line; std::getline(tour, line);) {
        checked << line << "\n" << (line.rfind("screenshot ", 0) == 0 ? "check-layout\n" : "");
    }
    checked.close();
    ProgramRun run;
    run.start(command("100003", "", "headless", "tour",
                      " --size " + size + " --script " + (shots / "checked_tour.script").string()),
              shots / "tour.log");
    ASSERT_EQ(run.finish(300), 0) << run.tail();
}

TEST_F(ProgramE2ETest, EveryScreenPassesTheLayoutCheckAt480x854) {
    checkEveryScreenAt("480x854");
}

TEST_F(ProgramE2ETest, EveryScreenPassesTheLayoutCheckAt600x854) {
    checkEveryScreenAt("600x854");
}

TEST_F(ProgramE2ETest, EveryScreenPassesTheLayoutCheckAt720x1280) {
    checkEveryScreenAt("720x1280");
}

// Two programs press "Lawan Acak" on the same subtopic at the same time: each finds the other
// (the server's bot would come only after two minutes) and they play the live match to its
// result, one headless and one under Xvfb.
TEST_F(ProgramE2ETest, TwoPlayersPressingLawanAcakPlayEachOther) {
    server.stop();
    startServer({"--match-bot-after", "120"});
    ASSERT_TRUE(startDisplay());
    ProgramRun first;
    ProgramRun second;
    first.start(command("100001", "random_opponent_100001.script", "headless", "shots"),
                shots / "100001.log");
    second.start(command("100003", "random_opponent_100003.script", "xvfb", "shots"),
                 shots / "100003.log");
    EXPECT_EQ(first.finish(240), 0) << first.tail();
    EXPECT_EQ(second.finish(60), 0) << second.tail();
    for (const char* shot :
         {"matchup_100001", "result_100001", "matchup_100003", "result_100003"}) {
        expectNotBlank(shots / "shots" / (std::string(shot) + ".png"));
    }
}

TEST_F(ProgramE2ETest, LiveTwoPlayersFromTheFriendListToAgreeingResults) {
    playLive("headless");
}

TEST_F(ProgramE2ETest, LiveTwoPlayersUnderXvfb) {
    playLive("xvfb");
}

} // namespace
