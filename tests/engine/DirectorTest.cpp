/*
 * Drives the director frame by frame and compares an ordered log of what happened with the
 * expected list. Probe scenes and the recording renderer write into the same log, so scene
 * changes, drawing and destruction can be placed relative to each other. Requests such as
 * pushScene change the stack at once, but scenes enter and exit only in the next frame, which is
 * why the tests call frames(1) before take().
 */
#include "EngineTest.h"

#include "engine/2d/Node.h"
#include "engine/actions/CallFunc.h"
#include "engine/base/Scheduler.h"
#include "support/engine/EventLog.h"
#include "support/engine/ManualClock.h"
#include "support/engine/ProbeNodes.h"
#include "support/engine/RecordingRenderer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using support::ProbeScene;

namespace {

using Strings = std::vector<std::string>;

class DirectorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        director->setRenderer(&renderer);
    }
    // What happened since the last call, frame boundaries left out.
    Strings take() {
        // Reading also empties the log, dropped frame entries included. A check that needs the
        // frame boundaries has to read log.entries directly and clear it afterwards.
        Strings out;
        for (const auto& entry : log.entries) {
            if (entry != "begin frame" && entry != "end frame") {
                out.push_back(entry);
            }
        }
        log.clear();
        return out;
    }

    // Members are initialised in declaration order and the renderer is built on the log, so the
    // log has to come first.
    support::EventLog log;
    support::RecordingRenderer renderer{log};
};

TEST_F(DirectorTest, SceneStackTransitionsReleaseScenesAfterTheFrame) {
    director->runWithScene(ProbeScene::create(log, "login"));
    // The request is still pending here; the scene becomes the running one during the next frame.
    EXPECT_EQ(director->getRunningScene(), nullptr);
    frames(1);
    EXPECT_EQ(take(), (Strings{"enter login"}));
    Scene* login = director->getRunningScene();
    ASSERT_NE(login, nullptr);

    // Replaced from inside one of its own timers: nothing is destroyed inside the callback.
    Strings insideCallback;
    // With a delay of 0 the timer fires in the next frame. The log is empty at that point, so
    // anything insideCallback collects could only come from replaceScene acting immediately.
    login->scheduleOnce(
        [&](float) {
            director->replaceScene(ProbeScene::create(log, "menu"));
            insideCallback = take();
            EXPECT_EQ(director->getRunningScene(), login);
        },
        0.0f, "leave");
    frames(1);
    EXPECT_TRUE(insideCallback.empty());
    // The frame markers matter here: the switch happens before drawing starts, while the old scene
    // is destroyed only after the frame has ended.
    EXPECT_EQ(log.entries, (Strings{"exit login", "cleanup login", "enter menu", "begin frame",
                                    "end frame", "destroy login"}));
    log.clear();

    director->pushScene(ProbeScene::create(log, "options"));
    frames(1);
    // A scene that is covered exits but gets no cleanup, because it stays on the stack and will be
    // entered again.
    EXPECT_EQ(take(), (Strings{"exit menu", "enter options"}));
    EXPECT_EQ(director->getSceneStackSize(), 2u);

    director->popScene();
    frames(1);
    EXPECT_EQ(take(),
              (Strings{"exit options", "cleanup options", "enter menu", "destroy options"}));

    // This pops the last scene. The director counts as ended only once the next frame has applied
    // the pop, and from then on further advances add no frames.
    director->popScene();
    EXPECT_FALSE(director->isEnded());
    frames(1);
    EXPECT_EQ(take(), (Strings{"exit menu", "cleanup menu", "destroy menu"}));
    EXPECT_TRUE(director->isEnded());
    EXPECT_EQ(director->getRunningScene(), nullptr);
    const auto framesAtEnd = frame();
    frames(5);
    EXPECT_EQ(frame(), framesAtEnd);
}

TEST_F(DirectorTest, SeveralChangesInOneFrameSettleOnTheLast) {
    director->runWithScene(ProbeScene::create(log, "a"));
    frames(1);
    take();
    // The stack goes [a], [a, b], [a], [c] before a single frame runs. Scene b is never entered,
    // so it is destroyed without exit or cleanup, and a is not re-entered on the way to c.
    director->pushScene(ProbeScene::create(log, "b"));
    director->popScene();
    director->replaceScene(ProbeScene::create(log, "c"));
    frames(1);
    EXPECT_EQ(take(), (Strings{"exit a", "cleanup a", "enter c", "destroy a", "destroy b"}));
}

TEST_F(DirectorTest, PopToRootThenReplaceLeavesOneSceneChain) {
    director->runWithScene(ProbeScene::create(log, "menu"));
    director->pushScene(ProbeScene::create(log, "options"));
    director->pushScene(ProbeScene::create(log, "info"));
    frames(1);
    take();
    // The stack shrinks from three scenes to [menu], whose only entry is then replaced, hence size
    // 1 before any frame. Only info was running, so options and menu are cleaned up without an
    // exit.
    director->popToRootScene();
    director->replaceScene(ProbeScene::create(log, "login"));
    EXPECT_EQ(director->getSceneStackSize(), 1u);
    frames(1);
    EXPECT_EQ(take(), (Strings{"cleanup options", "cleanup menu", "exit info", "cleanup info",
                               "enter login", "destroy options", "destroy menu", "destroy info"}));
    EXPECT_EQ(director->getRunningScene()->getName(), "login");

    // Alone it uncovers the root again.
    director->pushScene(ProbeScene::create(log, "ranking"));
    frames(1);
    take();
    // Here login is the root and stays on the stack, so it is entered again and not cleaned up.
    director->popToRootScene();
    frames(1);
    EXPECT_EQ(take(),
              (Strings{"exit ranking", "cleanup ranking", "enter login", "destroy ranking"}));
}

TEST_F(DirectorTest, EndCleansUpEveryScene) {
    director->runWithScene(ProbeScene::create(log, "menu"));
    director->pushScene(ProbeScene::create(log, "ranking"));
    frames(1);
    take();
    director->end();
    // Once end() has been called a push is refused, yet the refused scene must still be destroyed,
    // which the loop below checks.
    EXPECT_FALSE(director->pushScene(ProbeScene::create(log, "late")));
    frames(1);
    const Strings seen = take();
    // Only the order of these first three entries is fixed: the running scene exits and is cleaned
    // up, then the one beneath it. The order of destruction is left open.
    EXPECT_EQ(Strings(seen.begin(), seen.begin() + 3),
              (Strings{"exit ranking", "cleanup ranking", "cleanup menu"}));
    EXPECT_TRUE(director->isEnded());
    for (const char* destroyed : {"destroy ranking", "destroy menu", "destroy late"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), destroyed), seen.end()) << destroyed;
    }
}

TEST_F(DirectorTest, BadSceneRequestsAreRefused) {
    Scene* scene = Scene::create();
    EXPECT_FALSE(director->pushScene(nullptr));
    EXPECT_TRUE(director->runWithScene(scene));
    // runWithScene starts the first scene only; with one already on the stack it is refused. A
    // scene already on the stack cannot be pushed a second time either.
    EXPECT_FALSE(director->runWithScene(Scene::create()));
    EXPECT_FALSE(director->pushScene(scene));
    EXPECT_FALSE(director->replaceScene(nullptr));
    frames(1);
    EXPECT_EQ(director->getRunningScene(), scene);
    EXPECT_EQ(director->getSceneStackSize(), 1u);
}

TEST_F(DirectorTest, AFrameRunsQueueThenTimersThenActionsThenDrawsThenReleases) {
    Scene* scene = startScene();
    log.clear();
    struct Probe : Node {
        support::EventLog* log = nullptr;
        void update(float) override { log->add("update"); }
    };
    auto* probe = new Probe();
    probe->autorelease();
    probe->log = &log;
    scene->addChild(probe);
    // The work is registered as update, timer, action, queue, which differs from the expected
    // order, so the result cannot simply be the order of registration.
    probe->scheduleUpdate();
    probe->scheduleOnce([&](float) { log.add("timer"); }, 0.0f, "t");
    probe->runAction(CallFunc::create([&] { log.add("action"); }));
    director->performInMainThread([&] { log.add("queue"); });
    // Nothing holds on to this scene, so its destroy entry marks the moment the frame releases its
    // autoreleased objects.
    ProbeScene::create(log, "autoreleased");
    frames(1);
    EXPECT_EQ(log.entries, (Strings{"queue", "timer", "update", "action", "begin frame",
                                    "end frame", "destroy autoreleased"}));
}

TEST_F(DirectorTest, FramesCannotBeStartedFromInsideAFrame) {
    Scene* scene = startScene();
    scene->scheduleOnce(
        [&](float) {
            // All three calls are ignored inside a running frame. Otherwise advance(1.0) would add
            // about 60 frames and reset() would drop the running scene.
            director->advance(1.0);
            director->mainLoop();
            director->reset();
        },
        0.0f, "nested");
    const auto before = frame();
    frames(1);
    EXPECT_EQ(frame() - before, 1u);
    EXPECT_EQ(director->getRunningScene(), scene);
}

TEST_F(DirectorTest, WorkerThreadsPostClosuresThatRunOnTheMainThread) {
    startScene();
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> offMain{0};
    // A plain int is enough because the closures are meant to run on the main thread alone;
    // offMain is atomic since it counts the cases where that does not hold.
    int ran = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                director->performInMainThread([&] {
                    ++ran;
                    if (std::this_thread::get_id() != mainThread) {
                        ++offMain;
                    }
                });
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Posting runs nothing by itself. All workers are joined by now, so one frame drains the full
    // 4 * 250 = 1000 closures.
    EXPECT_EQ(ran, 0);
    frames(1);
    EXPECT_EQ(ran, 1000);
    EXPECT_EQ(offMain.load(), 0);
}

TEST_F(DirectorTest, StoppedAnimationRunsNoFramesAndResumesWhereItStopped) {
    Scene* scene = startScene();
    int ticks = 0;
    int queued = 0;
    scene->schedule([&](float) { ++ticks; }, 1.0f, "tick");
    frames(30);
    director->stopAnimation();
    director->performInMainThread([&] { ++queued; });
    // Time passed while stopped is dropped, not saved up: 30 frames before and 30 after make the
    // one second the timer needs, giving one tick. The queued closure also waits for the restart.
    director->advance(10.0);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(queued, 0);
    director->startAnimation();
    frames(30);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(director->getRunningScene(), scene);
}

TEST_F(DirectorTest, MainLoopMeasuresFramesWithTheInjectedClock) {
    auto clock = std::make_shared<support::ManualClock>();
    director->setClock(clock);
    Scene* scene = startScene();
    std::vector<float> steps;
    scene->schedule([&](float dt) { steps.push_back(dt); }, "every frame");
    director->mainLoop();
    clock->advance(0.25);
    director->mainLoop();
    director->stopAnimation();
    clock->advance(100.0);
    // No frame runs while stopped, so no step is recorded, and restarting measures afresh: the 100
    // seconds vanish and the next step is 0. That leaves four steps from five mainLoop calls.
    director->mainLoop();
    director->startAnimation();
    director->mainLoop();
    clock->advance(0.5);
    director->mainLoop();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_FLOAT_EQ(steps[1], 0.25f);
    EXPECT_FLOAT_EQ(steps[2], 0.0f);
    EXPECT_FLOAT_EQ(steps[3], 0.5f);
}

TEST_F(DirectorTest, AdvanceRunsWholeFramesAndCarriesTheRest) {
    startScene();
    const auto first = frame();
    director->advance(1.0);
    EXPECT_EQ(frame() - first, 60u);
    // 0.01 is shorter than a frame of 1/60, about 0.0167, so it is carried over; the second 0.01
    // brings the sum to 0.02 and releases one frame.
    director->advance(0.01);
    EXPECT_EQ(frame() - first, 60u);
    director->advance(0.01);
    EXPECT_EQ(frame() - first, 61u);
    // 62 frames rather than 61, because the frame run by startScene counts towards the total time.
    EXPECT_NEAR(director->getTotalTime(), 62.0 / 60.0, 1e-9);

    director->setAnimationInterval(0.5);
    director->advance(1.0);
    EXPECT_EQ(frame() - first, 63u);
    // A negative interval is refused and the previous 0.5 stays in force.
    director->setAnimationInterval(-1.0);
    EXPECT_EQ(director->getAnimationInterval(), 0.5);
}

} // namespace
