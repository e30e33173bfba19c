/*
 * Checks when the director asks for a frame and how FrameLoop turns that into sleeps and frames.
 * Most tests run on a manual clock shared by the director and the fake wait, so seconds pass
 * without real waiting and the expected times are exact. A step either sleeps, runs a frame or
 * reports quitting, and the fake wait records how long each sleep was to be. The last test uses
 * the real condition-based wait with threads instead.
 */
#include "EngineTest.h"

#include "engine/2d/Node.h"
#include "engine/actions/MoveActions.h"
#include "engine/base/FrameLoop.h"
#include "engine/events/EventDispatcher.h"
#include "support/engine/ManualClock.h"
#include "support/engine/ManualFrameWait.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using namespace engine;

namespace {

// What secondsUntilNextTimer returns when no timer can fire, so a caller may take it as an
// unlimited sleep.
constexpr double kNever = std::numeric_limits<double>::infinity();

class FrameLoopTest : public EngineTest {
protected:
    // The clock is replaced before the scene starts, so timers count from it. The closing mainLoop
    // uses up the frame that starting the scene asks for; without it the tests would not begin at
    // rest.
    void SetUp() override {
        EngineTest::SetUp();
        director->setClock(clock);
        scene = Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
    }

    std::shared_ptr<support::ManualClock> clock = std::make_shared<support::ManualClock>();
    Scene* scene = nullptr;
};

TEST_F(FrameLoopTest, TheDirectorNeedsAFrameOnlyWhenSomethingRunsOrChanged) {
    EXPECT_FALSE(director->needsFrame());
    EXPECT_EQ(director->secondsUntilNextTimer(), kNever);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    Node* node = Node::create();
    scene->addChild(node);
    director->mainLoop();
    // The order matters: the pop case removes the scene that the push case put on top. The node
    // was added and drawn before, so its own change does not hide a case that fails to ask for a
    // frame.
    const Case cases[] = {
        {"a posted closure",
         [this] {
             director->performInMainThread([] {});
         }},
        {"a touch",
         [this] {
             director->getEventDispatcher()->touchBegan(0, {10, 10});
         }},
        {"a key",
         [this] {
             director->getEventDispatcher()->keyPressed(KeyCode::Back);
         }},
        {"a requested frame",
         [this] {
             director->requestFrame();
         }},
        {"a pushed scene",
         [this] {
             director->pushScene(Scene::create());
         }},
        {"a scene popped",
         [this] {
             director->popScene();
         }},
        {"a resumed loop",
         [this] {
             director->stopAnimation();
             director->startAnimation();
         }},
    };
    // Each change must ask for a frame by itself, and a single frame must satisfy it, or the loop
    // would never come to rest.
    for (const Case& c : cases) {
        c.change();
        EXPECT_TRUE(director->needsFrame()) << c.what;
        director->mainLoop();
        EXPECT_FALSE(director->needsFrame()) << c.what << ", after its frame";
    }

    // 0.1 s at 60 frames a second is 6 frames; after the sixth the action is over and no seventh
    // is wanted.
    node->runAction(MoveBy::create(0.1f, {10, 0}));
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(director->needsFrame()) << "a running action, frame " << i;
        clock->advance(FRAME);
        director->mainLoop();
    }
    EXPECT_FALSE(director->needsFrame()) << "the action ended";

    node->scheduleUpdate();
    EXPECT_TRUE(director->needsFrame()) << "a per-frame update";
    node->unscheduleUpdate();
    EXPECT_FALSE(director->needsFrame());

    node->schedule([](float) {}, 2.0f, "timer");
    // The time left is measured from the clock's present time, not from the last frame: after 1.5
    // s without a frame, 2.0 - 1.5 = 0.5 s remain. A timer still pending does not ask for a frame,
    // only one that is due.
    EXPECT_NEAR(director->secondsUntilNextTimer(), 2.0, 1e-9);
    clock->advance(1.5);
    EXPECT_NEAR(director->secondsUntilNextTimer(), 0.5, 1e-9);
    EXPECT_FALSE(director->needsFrame());
    clock->advance(0.5);
    EXPECT_TRUE(director->needsFrame()) << "a timer that is due";

    // Stopping outranks everything else: the timer is already due and a closure is waiting, yet
    // neither a frame nor a timer time is reported.
    director->stopAnimation();
    director->performInMainThread([] {});
    EXPECT_FALSE(director->needsFrame()) << "in the background";
    EXPECT_EQ(director->secondsUntilNextTimer(), kNever);
}

TEST_F(FrameLoopTest, AfterAStillStretchTimersSeeAllOfItAndNewActionsOneInterval) {
    int fired = 0;
    scene->schedule([&](float) { ++fired; }, 7.0f, "carousel");
    Node* node = Node::create();
    scene->addChild(node);
    director->mainLoop();

    // Five seconds pass with no frame. Timers must count them all, but an action started just
    // before the next frame must not jump 5 s ahead: 60 points in 1 s give 1 point for one
    // interval.
    clock->advance(5.0);
    // As a tap between frames would.
    node->runAction(MoveBy::create(1.0f, {60, 0}));
    director->mainLoop();
    EXPECT_NEAR(node->getPositionX(), 1.0f, 1e-3) << "one frame interval of the move";
    EXPECT_NEAR(director->getTotalTime(), 5.0, 1e-9);

    // 5 s plus 119 frames is about 6.98 s, just short of the timer's 7 s; the 120th frame reaches
    // it.
    for (int i = 0; i < 119; ++i) {
        clock->advance(FRAME);
        director->mainLoop();
    }
    EXPECT_EQ(fired, 0);
    clock->advance(FRAME);
    director->mainLoop();
    EXPECT_EQ(fired, 1) << "the timer fires 7 s after it was scheduled";
}

TEST_F(FrameLoopTest, SleepsUntilTheNextTimerAndPacesFramesWhileSomethingMoves) {
    support::ManualFrameWait wait(*clock);
    FrameLoop loop(*director, wait);
    int fired = 0;
    scene->schedule([&](float) { ++fired; }, 7.0f, "carousel");

    // Nothing moves, so the loop asks for the whole 7 s at once. The fake wait moves the clock on
    // by that time, which makes the timer due for the next step.
    EXPECT_EQ(loop.step(), FrameLoop::Step::Slept);
    ASSERT_EQ(wait.waits.size(), 1u);
    EXPECT_NEAR(wait.waits[0], 7.0, 1e-9) << "one sleep up to the timer";
    EXPECT_EQ(loop.step(), FrameLoop::Step::Frame);
    EXPECT_EQ(fired, 1);

    // A slide of 0.1 s: a frame every interval, the waits in between, then sleep again.
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(MoveBy::create(0.1f, {10, 0}));
    wait.waits.clear();
    int frames = 0;
    // The guard ends the test if the director never stops asking for frames. Steps that only slept
    // add 0 to the count.
    for (int guard = 0; guard < 100 && director->needsFrame(); ++guard) {
        frames += loop.step() == FrameLoop::Step::Frame;
    }
    EXPECT_EQ(frames, 6);
    for (double seconds : wait.waits) {
        EXPECT_LE(seconds, FRAME + 1e-9);
    }
    EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f);
    wait.waits.clear();
    EXPECT_EQ(loop.step(), FrameLoop::Step::Slept);
    ASSERT_EQ(wait.waits.size(), 1u);
    // The timer fired at 7 s and is next due at 14 s; the slide's 6 frames took 0.1 s of that,
    // which leaves 6.9 s.
    EXPECT_NEAR(wait.waits[0], 7.0 - 6 * FRAME, 1e-6) << "up to the timer's second firing";
    EXPECT_EQ(loop.step(), FrameLoop::Step::Frame);
    EXPECT_EQ(fired, 2);

    // What arrives during a sleep gets its frame; wakeBy bounds the sleep; quitting is passed on.
    wait.arrivalIn = 1.0;
    wait.arrival = [this] {
        director->performInMainThread([] {});
    };
    EXPECT_EQ(loop.step(), FrameLoop::Step::Slept);
    EXPECT_EQ(loop.step(), FrameLoop::Step::Frame);
    wait.waits.clear();
    // The argument is a point in time on the clock, not a length. It cuts short a sleep that would
    // otherwise last about 6 s, up to the timer.
    EXPECT_EQ(loop.step(clock->now() + 0.25), FrameLoop::Step::Slept);
    EXPECT_NEAR(wait.waits.at(0), 0.25, 1e-9);
    wait.quit = true;
    EXPECT_EQ(loop.step(), FrameLoop::Step::Quit);
}

TEST_F(FrameLoopTest, WorkerPostsWakeTheLoopOncePerBatch) {
    support::ManualFrameWait wait(*clock);
    {
        FrameLoop loop(*director, wait);
        std::thread worker([this] {
            for (int i = 0; i < 100; ++i) {
                director->performInMainThread([] {});
            }
        });
        // Joined before any step, so all 100 posts fall into one batch and only the first wakes
        // the loop. The frame empties the batch, so the next post wakes it again and the one after
        // that does not.
        worker.join();
        EXPECT_EQ(wait.wakes, 1);
        EXPECT_EQ(loop.step(), FrameLoop::Step::Frame);
        director->performInMainThread([] {});
        director->performInMainThread([] {});
        EXPECT_EQ(wait.wakes, 2);
    }
    // Empties the batch first. With posts still pending, the next one would cause no wake-up
    // anyway and the check would prove nothing.
    director->mainLoop();
    director->performInMainThread([] {});
    EXPECT_EQ(wait.wakes, 2) << "no wake-up once the loop is gone";
}

TEST_F(FrameLoopTest, PostsRunAsSoonAsTheLoopWakesButWaitInTheBackground) {
    support::ManualFrameWait wait(*clock);
    FrameLoop loop(*director, wait);
    // Runs one frame now, so that the following one is not due until an interval later.
    director->requestFrame();
    EXPECT_EQ(loop.step(), FrameLoop::Step::Frame);
    int ran = 0;
    director->performInMainThread([&] { ++ran; });
    EXPECT_EQ(loop.step(), FrameLoop::Step::Slept) << "the next frame is not due yet";
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(director->needsFrame()) << "what it changed is drawn";

    // While stopped, the post is held back even though the loop steps. It runs once the animation
    // has started again, whichever kind of step comes next.
    director->stopAnimation();
    director->performInMainThread([&] { ++ran; });
    EXPECT_EQ(loop.step(), FrameLoop::Step::Slept);
    EXPECT_EQ(ran, 1) << "kept for the frames";
    director->startAnimation();
    loop.step();
    EXPECT_EQ(ran, 2);
}

TEST(ConditionFrameWaitTest, AWakeEndsTheWaitAlsoWhenItCameFirst) {
    ConditionFrameWait wait;
    // The wake comes before anyone waits and has to be remembered; if it were lost, the endless
    // wait below would never return.
    wait.wake();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait.waitFor(std::numeric_limits<double>::infinity()));
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wait.wake();
    });
    // The limit of 30 s lies far above the 10 s checked below, so finishing in time shows that the
    // wake ended the wait and not the limit.
    EXPECT_TRUE(wait.waitFor(30.0));
    waker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // A time-out also gives true, so the result does not tell whether a wake came.
    EXPECT_TRUE(wait.waitFor(0.01)) << "a time-out with nothing to wake it";
}

} // namespace
