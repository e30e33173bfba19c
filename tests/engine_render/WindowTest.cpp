/*
 * Drives a window on SDL's dummy video driver and checks how a frame pacer times its waits. The
 * window tests push synthetic events onto the SDL queue, then poll; the callbacks installed by the
 * fixture turn what the window reports into short strings, so a test compares one ordered list
 * instead of separate flags. Nothing reaches that list until pollEvents runs. The pacer tests need
 * no window: they measure returned times, or pass in a fake wait that counts its calls.
 */
#include "engine/base/FrameLoop.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/window/FramePacer.h"
#include "engine/window/SdlWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace engine;

class SdlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to be set before the window opens, because SDL picks its video driver
        // when the video subsystem starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window = SdlWindow::open("test", 120, 90);
        if (!window) {
            GTEST_SKIP() << "no dummy video driver";
        }
        // Handles whatever opening the window queued while no callbacks are installed, so those
        // events can't appear in front of the ones a test expects.
        window->pollEvents();
        WindowCallbacks callbacks;
        // Builds one handler per phase. The phase pointer is captured by value and refers to a
        // string literal, so it stays valid after SetUp returns. Coordinates are cut to whole
        // numbers to keep the expected strings simple, giving for example "began 0 10,20".
        auto touch = [this](const char* phase) {
            return [this, phase](int id, float x, float y) {
                events.push_back(std::string(phase) + " " + std::to_string(id) + " " +
                                 std::to_string(static_cast<int>(x)) + "," +
                                 std::to_string(static_cast<int>(y)));
            };
        };
        callbacks.touchBegan = touch("began");
        callbacks.touchMoved = touch("moved");
        callbacks.touchEnded = touch("ended");
        callbacks.touchCancelled = touch("cancelled");
        callbacks.backKey = [this] {
            events.push_back("back");
        };
        callbacks.enterBackground = [this] {
            events.push_back("background");
        };
        callbacks.enterForeground = [this] {
            events.push_back("foreground");
        };
        callbacks.quit = [this] {
            events.push_back("quit");
        };
        callbacks.resized = [this](int width, int height) {
            events.push_back("resized " + std::to_string(width) + "x" + std::to_string(height));
        };
        // The callbacks capture this and append to events, so they must not run after the fixture
        // is gone; the window is a member and goes with it.
        window->setCallbacks(callbacks);
    }

    // SDL_Event is a union, so the type decides which member may be filled: motion for movement,
    // button for presses and releases. The event is only queued here, and the window sees it at
    // the next poll.
    void mouse(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = window->windowId();
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.windowID = window->windowId();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x;
            event.button.y = y;
        }
        SDL_PushEvent(&event);
    }

    void windowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window->windowId();
        event.window.event = what;
        SDL_PushEvent(&event);
    }

    // A nonzero repeat marks a key press that SDL would generate while the key is held down.
    void key(SDL_Keycode sym, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = window->windowId();
        event.key.keysym.sym = sym;
        event.key.repeat = repeat;
        SDL_PushEvent(&event);
    }

    std::unique_ptr<SdlWindow> window;
    std::vector<std::string> events;
};

// Eleven events give seven strings. The motion before any press and the second release report
// nothing, since no touch is active. Leaving the window cancels the touch at its last position,
// 30,40, and the motion and release at 31,41 that follow are ignored. Losing focus cancels the
// touch begun at 50,60 in the same way.
TEST_F(SdlWindowTest, MouseBecomesOneTouchAndLosingThePointerCancelsIt) {
    mouse(SDL_MOUSEMOTION, 1, 1);
    mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    mouse(SDL_MOUSEMOTION, 15, 25);
    mouse(SDL_MOUSEBUTTONUP, 16, 26);
    mouse(SDL_MOUSEBUTTONUP, 17, 27);
    mouse(SDL_MOUSEBUTTONDOWN, 30, 40);
    windowEvent(SDL_WINDOWEVENT_LEAVE);
    mouse(SDL_MOUSEMOTION, 31, 41);
    mouse(SDL_MOUSEBUTTONUP, 31, 41);
    mouse(SDL_MOUSEBUTTONDOWN, 50, 60);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(window->pollEvents());
    EXPECT_EQ(events, (std::vector<std::string>{"began 0 10,20", "moved 0 15,25", "ended 0 16,26",
                                                "began 0 30,40", "cancelled 0 30,40",
                                                "began 0 50,60", "cancelled 0 50,60"}));
}

TEST_F(SdlWindowTest, KeysMinimiseAndCloseReachTheirHooks) {
    // Escape, backspace and a repeated backspace each report "back", while the letter key reports
    // nothing, hence three entries at the head of the list.
    key(SDLK_ESCAPE);
    key(SDLK_BACKSPACE);
    key(SDLK_BACKSPACE, 1);
    key(SDLK_a);
    // The mouse helper always sends the left button, so this event is built by hand. A side button
    // must not begin a touch.
    SDL_Event side{};
    side.type = SDL_MOUSEBUTTONDOWN;
    side.button.windowID = window->windowId();
    side.button.button = SDL_BUTTON_X1;
    SDL_PushEvent(&side);
    // This touch is left open so that minimising has something to cancel: "cancelled 0 5,5" must
    // come before "background". The resize in between doesn't end it.
    mouse(SDL_MOUSEBUTTONDOWN, 5, 5);
    SDL_Event resize{};
    resize.type = SDL_WINDOWEVENT;
    resize.window.windowID = window->windowId();
    resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    // For a size change, data1 carries the new width and data2 the new height.
    resize.window.data1 = 300;
    resize.window.data2 = 200;
    SDL_PushEvent(&resize);
    // Both notices are sent twice, yet "background" and "foreground" are expected once each, so
    // only a change of state may reach the hooks.
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_TRUE(window->pollEvents());
    // Quit is pushed after the first poll, so the same test sees pollEvents return true while the
    // window runs and false once quitting is requested.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->pollEvents());
    EXPECT_TRUE(window->quitRequested());
    EXPECT_EQ(events,
              (std::vector<std::string>{"back", "back", "back", "began 0 5,5", "resized 300x200",
                                        "cancelled 0 5,5", "background", "foreground", "quit"}));
    EXPECT_EQ(window->width(), 300);
}

TEST_F(SdlWindowTest, PresentsRendererFramesOfEitherLayout) {
    CairoRenderer renderer(120, 90);
    renderer.beginFrame({10, 20, 30, 255});
    renderer.endFrame();
    window->present(renderer.framebufferPixels());
    const Image image = renderer.framebufferImage();
    // The image is passed with four bytes per pixel, so a row is width * 4 bytes long.
    window->present(
        {image.data(), image.width(), image.height(), image.width() * 4, PixelLayout::Rgba8});
    // An empty frame must be accepted too, leaving the window able to poll afterwards.
    window->present({});
    EXPECT_TRUE(window->pollEvents());
}

TEST(FramePacer, WaitsAboutOneIntervalAndReportsElapsedTime) {
    FramePacer pacer(0.005);
    // The first call has no earlier frame to measure from, so it reports exactly the interval.
    EXPECT_DOUBLE_EQ(pacer.waitForNextFrame(), 0.005);
    double total = 0;
    for (int i = 0; i < 4; ++i) {
        total += pacer.waitForNextFrame();
    }
    // Four waits of 0.005 s come to about 0.02 s; the bound of 0.015 leaves room for timer
    // inaccuracy.
    EXPECT_GE(total, 0.015);
    // A negative interval isn't kept: the pacer falls back to a sixtieth of a second.
    pacer.setInterval(-1);
    EXPECT_DOUBLE_EQ(pacer.interval(), 1.0 / 60);
}

// With a wait to sleep in, every frame lets it handle what arrived: the first, one on time, and
// one that comes late (with no time left to sleep), so slow frames never starve what it serves.
TEST(FramePacer, EveryFrameLetsItsWaitHandleWhatArrivedALateOneToo) {
    class CountingWait final : public FrameWait {
    public:
        // Returns at once instead of sleeping, and keeps the longest time it was asked to wait.
        bool waitFor(double seconds) override {
            longest = std::max(longest, seconds);
            ++calls;
            return true;
        }
        void wake() override {}
        int calls = 0;
        // Starts below zero, so even a request for 0 seconds is recorded; that raises it to 0,
        // which still doesn't count as sleeping in the check below.
        double longest = -1.0;
    };
    struct Case {
        const char* what;
        std::chrono::milliseconds busy; // the frame's own work before it asks for the next
        bool sleeps;                    // some time was left to sleep in the wait
    };
    const Case cases[] = {{"on time", std::chrono::milliseconds(0), true},
                          {"late", std::chrono::milliseconds(150), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With an interval of 0.1 s, a frame that was busy for 150 ms is already 50 ms late, while
        // one with no work has nearly the whole interval left.
        FramePacer pacer(0.1);
        CountingWait first;
        pacer.waitForNextFrame(first);
        EXPECT_EQ(first.calls, 1) << "the first frame";
        CountingWait next;
        std::this_thread::sleep_for(c.busy);
        pacer.waitForNextFrame(next);
        // At least one call rather than exactly one: the fake returns before the time is up, so
        // the pacer may ask again.
        EXPECT_GE(next.calls, 1);
        EXPECT_EQ(next.longest > 0.0, c.sleeps);
    }
}

} // namespace
