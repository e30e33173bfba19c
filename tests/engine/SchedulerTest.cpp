/*
 * Checks in which frame timers and per-frame updates run, with time counted in frames of 1/60 s
 * since the test began. Callbacks note the current frame number or raise a counter, the test runs
 * a fixed number of frames, and the notes are compared. Timers belong to a target and a key, and a
 * node's timers follow its state: they pause while it is outside the running scene and end when it
 * is cleaned up.
 */
#include "RunningNodeTest.h"

#include "engine/2d/Node.h"
#include "engine/base/Scheduler.h"

#include <string>
#include <vector>

using engine::Node;
using engine::Scheduler;

namespace {

class SchedulerTest : public RunningNodeTest {};

// The repeat value counts the runs after the first, so 4 means 5 runs. The frames are those
// expected within the 600 that the test runs.
struct TimerCase {
    const char* name;
    float interval;
    unsigned repeat;
    float delay;
    std::vector<std::uint64_t> firesAtFrame;
};

TEST_F(SchedulerTest, TimersFireInTheFrameTheirTimeIsDue) {
    const unsigned forever = Scheduler::REPEAT_FOREVER;
    const std::vector<TimerCase> cases = {
        {"every 2 s", 2.0f, forever, 0.0f, {120, 240, 360, 480, 600}},
        {"0.2 s, 4 repeats: 5 runs", 0.2f, 4, 0.0f, {12, 24, 36, 48, 60}},
        {"1 s after 0.5 s, 2 repeats", 1.0f, 2, 0.5f, {30, 90, 150}},
        {"1 s after 1 s, 100 repeats",
         1.0f,
         100,
         1.0f,
         {60, 120, 180, 240, 300, 360, 420, 480, 540, 600}},
        {"every frame, 2 repeats", 0.0f, 2, 0.0f, {1, 2, 3}},
        {"7 s carousel", 7.0f, forever, 0.0f, {420}},
    };
    // Without a delay the first run comes after one interval, with a delay it comes right after
    // the delay: 1 s after 0.5 s gives frame 30, then 90 and 150. An interval of 0 means each
    // frame.
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> fired;
        node->schedule([&](float) { fired.push_back(now()); }, c.interval, c.repeat, c.delay,
                       "timer");
        frames(600);
        EXPECT_EQ(fired, c.firesAtFrame);
        // The next case uses the same key, and an endless timer would still hold it. The frame
        // count restarts as well, so each case counts from 0.
        node->unschedule("timer");
        start = frame();
    }
}

TEST_F(SchedulerTest, OneShotsFireOnceAfterTheirDelay) {
    // A delay of 0 does not run at once but in the next frame, frame 1.
    const std::vector<std::pair<float, std::uint64_t>> cases = {
        {0.0f, 1}, {0.1f, 6}, {0.5f, 30}, {5.0f, 300}};
    for (const auto& [delay, frameDue] : cases) {
        SCOPED_TRACE(delay);
        std::vector<std::uint64_t> fired;
        node->scheduleOnce([&](float) { fired.push_back(now()); }, delay, "once");
        EXPECT_TRUE(node->isScheduled("once"));
        frames(400);
        EXPECT_EQ(fired, std::vector<std::uint64_t>{frameDue});
        EXPECT_FALSE(node->isScheduled("once"));
        start = frame();
    }
}

TEST_F(SchedulerTest, SchedulingAPendingKeyAgainKeepsTheOnePendingRun) {
    int runs = 0;
    node->scheduleOnce([&](float) { ++runs; }, 0.5f, "continue");
    frames(10);
    // This call changes neither the callback nor the due time. The first one still runs at frame
    // 30 (10 + 19 + 1) and adds 1; a restarted timer would wait until frame 40, which the last 60
    // frames would show.
    node->scheduleOnce([&](float) { runs += 100; }, 0.5f, "continue");
    frames(19);
    EXPECT_EQ(runs, 0);
    frames(1);
    EXPECT_EQ(runs, 1);
    frames(60);
    EXPECT_EQ(runs, 1);
}

// The game chains its steps this way: each step unschedules itself, then schedules the next.
TEST_F(SchedulerTest, ChainedOneShotsCountFromTheFrameTheyWereScheduledIn) {
    std::vector<std::uint64_t> steps;
    // Captures itself by reference in order to schedule itself again, so the variable must outlive
    // the frames run below.
    std::function<void(float)> step = [&](float) {
        // Frees the key first: scheduling a key that is still pending would keep the old run and
        // break the chain.
        node->unschedule("step");
        steps.push_back(now());
        if (steps.size() < 4) {
            node->scheduleOnce(step, 0.5f, "step");
        }
    };
    node->scheduleOnce(step, 0.5f, "step");
    frames(300);
    EXPECT_EQ(steps, (std::vector<std::uint64_t>{30, 60, 90, 120}));
}

TEST_F(SchedulerTest, CallbacksMayUnscheduleThemselvesAndOthers) {
    int self = 0;
    int victim = 0;
    node->schedule(
        [&](float) {
            // Ends the timer from inside its own callback. In the 180 frames it would otherwise
            // run about 30 times.
            if (++self == 3) {
                node->unschedule("self");
            }
        },
        0.1f, "self");
    // Both are due in the same frame; the first one cancels the second before it runs.
    node->schedule([&](float) { node->unschedule("victim"); }, 1.0f, "killer");
    node->schedule([&](float) { ++victim; }, 1.0f, "victim");
    frames(180);
    EXPECT_EQ(self, 3);
    EXPECT_EQ(victim, 0);
    EXPECT_FALSE(node->isScheduled("self"));
    EXPECT_FALSE(node->isScheduled("victim"));
    EXPECT_TRUE(node->isScheduled("killer"));
}

TEST_F(SchedulerTest, TimersPauseOffTheRunningSceneAndResumeOnEntering) {
    std::vector<std::uint64_t> fired;
    int updates = 0;
    struct Counter : Node {
        int* count = nullptr;
        void update(float) override { ++*count; }
    };
    // Made by hand because Node::create would give a plain Node; autorelease hands the first
    // reference to the pool, as for other nodes.
    auto* counter = new Counter();
    counter->autorelease();
    counter->count = &updates;
    node->addChild(counter);
    counter->scheduleUpdate();
    node->schedule([&](float) { fired.push_back(now()); }, 1.0f, "tick");

    frames(30);
    // Needed because removal drops the scene's reference and the pool let go frames ago; without
    // it the node would be destroyed. The scene takes its own reference before the release below.
    node->retain();
    node->removeFromParentAndCleanup(false);
    EXPECT_TRUE(director->getScheduler()->isTargetPaused(node));
    frames(300);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(updates, 30);

    scene->addChild(node);
    node->release();
    EXPECT_FALSE(director->getScheduler()->isTargetPaused(node));
    frames(30);
    // The timer had 30 of its 60 frames behind it, stood still for 300 and needs 30 more: 30 + 300
    // + 30 = 360.
    EXPECT_EQ(fired, std::vector<std::uint64_t>{360});
    EXPECT_EQ(updates, 60);
}

TEST_F(SchedulerTest, TimersOfANodeWaitUntilItEntersTheScene) {
    Node* late = Node::create();
    // Outside any scene only the pool holds the node, and the first frame empties the pool.
    late->retain();
    std::vector<std::uint64_t> fired;
    late->scheduleOnce([&](float) { fired.push_back(now()); }, 0.5f, "once");
    frames(100);
    scene->addChild(late);
    late->release();
    frames(100);
    // The 100 frames outside the scene do not count towards the delay: 100 + 30 = 130.
    EXPECT_EQ(fired, std::vector<std::uint64_t>{130});
}

TEST_F(SchedulerTest, CleanupOnRemovalStopsTimersForGood) {
    int runs = 0;
    node->retain();
    node->schedule([&](float) { ++runs; }, 0.5f, "tick");
    node->scheduleUpdate();
    // Unlike removal with false, this cleans up, so adding the node again brings neither the timer
    // nor the update back.
    node->removeFromParent();
    EXPECT_FALSE(node->isScheduled("tick"));
    EXPECT_FALSE(node->isUpdateScheduled());
    scene->addChild(node);
    node->release();
    frames(120);
    EXPECT_EQ(runs, 0);
}

TEST_F(SchedulerTest, UpdatesRunAfterTimersByPriorityThenOrderOfScheduling) {
    std::vector<std::string> order;
    Scheduler* scheduler = director->getScheduler();
    // Only the addresses matter, as four distinct targets; the values are not read.
    int a = 0, b = 0, c = 0, d = 0;
    scheduler->scheduleUpdate([&](float) { order.push_back("b0"); }, &b, 0, false);
    scheduler->scheduleUpdate([&](float) { order.push_back("a1"); }, &a, 1, false);
    scheduler->scheduleUpdate([&](float) { order.push_back("c-1"); }, &c, -1, false);
    scheduler->scheduleUpdate([&](float) { order.push_back("d0"); }, &d, 0, false);
    scheduler->schedule([&](float) { order.push_back("timer"); }, &a, "t", 0.0f, false);
    frames(1);
    // The timer was scheduled last and still runs first. Updates follow from the lowest priority
    // up, and b0 precedes d0 because it was scheduled earlier.
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "c-1", "b0", "d0", "a1"}));
}

TEST_F(SchedulerTest, AnUpdateScheduledDuringAFrameStartsWithTheNextOne) {
    std::vector<std::uint64_t> seen;
    int owner = 0;
    Scheduler* scheduler = director->getScheduler();
    node->scheduleOnce(
        [&](float) {
            // Timers run before updates, so this one could still have run in frame 1; it must wait
            // for frame 2 in spite of its low priority.
            scheduler->scheduleUpdate([&](float) { seen.push_back(now()); }, &owner, -5, false);
        },
        0.0f, "late");
    frames(3);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{2, 3}));
    // The callback refers to local variables, so it must be gone before the test returns.
    scheduler->unscheduleUpdate(&owner);
}

TEST_F(SchedulerTest, ANodeRemovedByItsOwnTimerSurvivesTheCall) {
    bool after = false;
    node->scheduleOnce(
        [&](float) {
            // The removal also cancels the timer whose callback is running. The next line still
            // uses the node and the captures, so both have to last until the call returns.
            node->removeFromParent();
            after = node->getParent() == nullptr && !node->isRunning();
        },
        0.0f, "leave");
    frames(2);
    EXPECT_TRUE(after);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

} // namespace
