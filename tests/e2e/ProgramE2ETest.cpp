#include "ProgramFixture.h"
#include "ProgramRun.h"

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

class ProgramE2ETest : public e2e::ProgramFixture {
protected:
    void checkEveryScreenAt(const std::string& size);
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
    // Dragged up until the topic shows; the script says where once it does. A drag after that
    // would move it from where it was said to be: on a busy machine the glide and the still
    // frames take a while, so each drag waits long before the next.
    for (int drag = 0; drag < 12 && !run.waitForOutput("brenvia: at Sains", 5.0); ++drag) {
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
