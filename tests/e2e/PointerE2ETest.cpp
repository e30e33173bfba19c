#include "ProgramRun.h"
#include "interop/support/DevPasswords.h"
#include "interop/support/NodeProcess.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace {

using Clock = std::chrono::steady_clock;

// Two `brenvia` windows on an X server of the test's own, played with real pointer events: the
// test watches the windows' pixels and clicks an answer button (xdotool) in the first frame it
// is drawn live, in every round, in both windows.
class PointerE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) {
            FAIL() << "Xvfb or xdotool is missing: run scripts/install-deps.sh";
        }
        pushPort = interop::unusedLoopbackPort();
        controlPort = interop::unusedLoopbackPort();
        // The server, the seeding script and the programs read the same passwords.
        interop::devPasswordsFile();
        ASSERT_TRUE(server.start("../e2e/e2e_server.js",
                                 {std::to_string(interop::unusedLoopbackPort()),
                                  std::to_string(pushPort), std::to_string(controlPort), "0.1"}))
            << server.error();
        shots = std::filesystem::temp_directory_path() /
                ("brenvia-pointer-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(shots);
        std::filesystem::create_directories(shots);
        displayNumber = e2e::startXvfb(display, shots / "xvfb.log");
        ASSERT_FALSE(displayNumber.empty()) << "Xvfb did not start: " << display.tail();
        x = XOpenDisplay((":" + displayNumber).c_str());
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        if (x) {
            XCloseDisplay(x);
        }
        display.finish(0);
        server.stop();
        if (!HasFailure()) {
            std::filesystem::remove_all(shots);
        }
    }

    std::string command(const std::string& user, const std::string& script) const {
        const std::string port = std::to_string(server.port());
        const std::string main = "http://127.0.0.1:" + port;
        return "env DISPLAY=:" + displayNumber + " BRENVIA_GAME_SERVER_HOST=127.0.0.1" +
               " BRENVIA_GAME_SERVER_PORT=" + port +
               " BRENVIA_PUSH_PORT=" + std::to_string(pushPort) +
               " BRENVIA_CONTENT_SERVER_HOST=127.0.0.1:" + port +
               " BRENVIA_LOCAL_SERVER_ADDRESS=127.0.0.1 BRENVIA_GRAPH_BASE=" + main +
               "/graph BRENVIA_CONNECTION_CHECK_URL=" + main +
               "/health BRENVIA_PLUGIN_LOG=" + (shots / (user + ".jsonl")).string() + " " +
               BRENVIA_PROGRAM + " --user " + user + " --script " + BRENVIA_E2E_DIR + "/" + script +
               " --screenshot-dir " + (shots / user).string();
    }

    // The program's window, once it shows: the one of the X server's top windows that is not
    // among `known`.
    Window newWindow(const std::vector<Window>& known) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count);
            Window found = 0;
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable &&
                    a.width == 600 && a.height == 854 &&
                    std::find(known.begin(), known.end(), children[i]) == known.end()) {
                    found = children[i];
                }
            }
            if (children) {
                XFree(children);
            }
            if (found) {
                return found;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    // The pixel at a point of the screen.
    std::array<int, 3> pixel(int px, int py) {
        XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return {0, 0, 0};
        }
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                static_cast<int>(p & 0xff)};
    }

    // What a player sees of an answer button: drawn waiting (its grey-blue tint, fading in) or
    // live (white).
    // The tint keeps the background's hue while it darkens, so its differences stay fixed;
    // only a button well into its fade-in counts.
    static bool waiting(const std::array<int, 3>& c) {
        const int g = c[1] - c[0];
        const int b = c[2] - c[0];
        return c[0] >= 190 && c[0] <= 215 && g >= 5 && g <= 11 && b >= 13 && b <= 21;
    }
    static bool live(const std::array<int, 3>& c) {
        return c[0] == 255 && c[1] == 255 && c[2] == 255;
    }

    // A player's window as the watcher follows it.
    struct Player {
        Window window = 0;
        int left = 0;
        int top = 0;
        bool armed = false;
        int clicks = 0;
        // Milliseconds from the first live frame seen to the click.
        std::vector<double> delays;
    };

    // A point inside an answer button in either layout (the third button of the layout without
    // a picture, the first of the one with a picture), above its text: the watcher reads it and
    // clicks it.
    static constexpr int kSpotX = 70;
    static constexpr int kSpotY = 570;

    void watch(Player& p) {
        const auto c = pixel(p.left + kSpotX, p.top + kSpotY);
        if (!p.armed) {
            p.armed = waiting(c);
            return;
        }
        if (!live(c)) {
            return;
        }
        const auto seen = Clock::now();
        const std::string run = "env DISPLAY=:" + displayNumber + " xdotool mousemove " +
                                std::to_string(p.left + kSpotX) + " " +
                                std::to_string(p.top + kSpotY) + " click 1";
        EXPECT_EQ(std::system(run.c_str()), 0);
        p.delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - seen).count());
        p.armed = false;
        ++p.clicks;
    }

    // Starts the guest, then the host, each in its window side by side.
    void startBoth(const std::string& hostScript, Player& host, Player& guest) {
        guestRun.start(command("100005", "pointer_guest.script"), shots / "guest.log");
        guest.window = newWindow({});
        ASSERT_NE(guest.window, 0u) << guestRun.tail();
        hostRun.start(command("100003", hostScript), shots / "host.log");
        host.window = newWindow({guest.window});
        ASSERT_NE(host.window, 0u) << hostRun.tail();
        XMoveWindow(x, guest.window, 0, 0);
        XMoveWindow(x, host.window, 640, 0);
        XSync(x, False);
        guest.left = 0;
        host.left = 640;
    }

    // Closes a window as a window manager does when its close button is pressed.
    void closeWindow(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, window, False, NoEventMask, &event);
        XFlush(x);
    }

    static std::string shown(const e2e::ProgramRun& run, const std::string& path) {
        const std::vector<std::string> texts = run.printed(path);
        return texts.size() == 1 ? texts.front() : "";
    }

    interop::NodeProcess server;
    e2e::ProgramRun display;
    e2e::ProgramRun guestRun;
    e2e::ProgramRun hostRun;
    std::string displayNumber;
    Display* x = nullptr;
    int pushPort = 0;
    int controlPort = 0;
    std::filesystem::path shots;
};

TEST_F(PointerE2ETest, TapsAtTheFirstLiveFrameCountInEveryRoundInBothWindows) {
    Player host;
    Player guest;
    startBoth("pointer_host.script", host, guest);
    ASSERT_FALSE(HasFailure());
    const auto deadline = Clock::now() + std::chrono::seconds(240);
    while ((host.clicks < 6 || guest.clicks < 6) && Clock::now() < deadline) {
        watch(host);
        watch(guest);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(host.clicks, 6);
    EXPECT_EQ(guest.clicks, 6);
    const int hostStatus = hostRun.finish(120);
    const int guestStatus = guestRun.finish(60);
    ASSERT_EQ(hostStatus, 0) << "host:\n" << hostRun.tail();
    ASSERT_EQ(guestStatus, 0) << "guest:\n" << guestRun.tail();

    rapidjson::Document stored;
    stored.Parse(e2e::httpGet(controlPort, "/stored?user=100003&opponent=100005").c_str());
    ASSERT_TRUE(stored.IsObject() && stored.HasMember("game")) << "no stored game";
    const std::string game = stored["game"].IsString() ? stored["game"].GetString() : "";
    rapidjson::Document answers;
    answers.Parse(e2e::httpGet(controlPort, "/answers?game=" + game).c_str());
    ASSERT_TRUE(answers.IsObject() && answers.HasMember("a")) << "no answers of game " << game;
    // All twelve answers count: a real answer in every round of both sides, none filled in.
    for (const char* side : {"a", "b"}) {
        for (const auto& answer : answers[side].GetArray()) {
            ASSERT_TRUE(answer.IsString());
            EXPECT_STRNE(answer.GetString(), "-") << "side " << side;
        }
    }
    EXPECT_EQ(shown(hostRun, "total_value1"),
              std::string(stored["result"]["player_a_score"].GetString()));
    for (const Player* p : {&host, &guest}) {
        for (double delay : p->delays) {
            EXPECT_LT(delay, 500.0) << "the click follows the first live frame";
        }
    }
}

TEST_F(PointerE2ETest, ClosingOneWindowInRoundTwoShowsTheOtherTheOpponentLeftScreen) {
    Player host;
    Player guest;
    startBoth("pointer_left_host.script", host, guest);
    ASSERT_FALSE(HasFailure());
    // Both answer round 1; the guest's window closes while round 2's answers show.
    const auto deadline = Clock::now() + std::chrono::seconds(180);
    while ((host.clicks < 1 || guest.clicks < 1) && Clock::now() < deadline) {
        watch(host);
        watch(guest);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(guest.clicks, 1);
    while (!guest.armed && Clock::now() < deadline) {
        watch(guest);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    closeWindow(guest.window);
    const auto closed = Clock::now();
    ASSERT_TRUE(hostRun.waitForOutput("brenvia: texts panel_awal", 20))
        << "no opponent-left screen within 20 s:\n"
        << hostRun.tail();
    const double waited = std::chrono::duration<double>(Clock::now() - closed).count();
    std::printf("opponent-left screen %.1f s after the window closed\n", waited);
    EXPECT_EQ(guestRun.finish(10), 0) << "the closed window ends its program";
    EXPECT_EQ(hostRun.finish(60), 0) << hostRun.tail();
}

} // namespace
