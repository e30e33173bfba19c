#pragma once

#include "engine/actions/ActionManager.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class Clock;
class Renderer;
class Scene;
class TextureCache;
class View;

// Owns the frame loop, the scene stack and the engine's scheduler, action manager and event
// dispatcher. A frame:
//   1. run the closures worker threads posted with performInMainThread;
//   2. switch scenes if the stack changed;
//   3. the scheduler pass with dt: timers, per-frame updates, then the action manager;
//   4. switch scenes if the pass changed the stack;
//   5. draw the running scene when a renderer is attached: the renderer's viewport follows the
//      view, and the scene is visited in design points from the identity transform;
//   6. release the scenes replaced or popped during the frame, then drain the autorelease pool.
// A scene switch calls onExit on the outgoing scene (and cleanup when it left the stack), then
// onEnter on the incoming one. Scene changes requested in any callback take effect at the next
// switch point, so the running scene stays the same until then.
class Director {
public:
    static constexpr double DEFAULT_ANIMATION_INTERVAL = 1.0 / 60.0;

    static Director* getInstance();

    // The scene stack. Null scenes and scenes already on the stack are refused.
    bool runWithScene(Scene* scene);
    bool replaceScene(Scene* scene);
    bool pushScene(Scene* scene);
    // Popping the last scene ends the director.
    void popScene();
    // Drops every scene above the root; the root runs again at the next switch point. A
    // replace that follows swaps the root, so exactly one scene chain is left.
    void popToRootScene();
    // Ends the application at the next switch point: every scene exits and is released.
    void end();
    bool isEnded() const { return _ended; }
    Scene* getRunningScene() const { return _runningScene.get(); }
    std::size_t getSceneStackSize() const { return _stack.size(); }

    // Frames.
    void setAnimationInterval(double seconds);
    double getAnimationInterval() const { return _animationInterval; }
    // Background: no frames run (not even the main-thread queue) until startAnimation(), but
    // closures posted meanwhile stay queued for it.
    void stopAnimation();
    void startAnimation();
    bool isAnimationRunning() const { return _animating; }
    // The clock mainLoop() measures frame times with; null restores the wall clock.
    void setClock(std::shared_ptr<Clock> clock);
    // One frame timed by the clock; the first frame after start or resume has dt 0. After a
    // frame that left no action or per-frame update running, time beyond one frame interval
    // counts for the timers only: what input started meanwhile begins from one interval.
    void mainLoop();
    // Headless stepping: runs whole frames of the animation interval for `seconds`, carrying
    // any remainder into the next call.
    void advance(double seconds);
    // Seconds and frames run so far (the current frame included during its scheduler pass).
    double getTotalTime() const { return _totalTime; }
    std::uint64_t getTotalFrames() const { return _totalFrames; }
    // The time of the clock mainLoop() measures with.
    double getClockTime() const;

    // For a loop that sleeps while the screen is still. The next mainLoop() has something to do
    // or to show: closures are queued, the scene stack changed, an action or a per-frame update
    // runs, a timer is due, input was dispatched or requestFrame() was called since the last
    // frame, or no frame ran yet. Always false in the background or once ended.
    bool needsFrame();
    // Seconds of the clock until the earliest timer is due: 0 when one is, infinity when none
    // is scheduled, in the background and once ended.
    double secondsUntilNextTimer() const;
    // The next frame draws even if nothing else changed (the window was uncovered, a node was
    // changed from outside any frame, callback or input).
    void requestFrame() { _frameRequested = true; }
    // Called on the posting thread when performInMainThread puts a closure into an empty queue,
    // so a sleeping loop wakes once for each batch. Empty: none.
    void setWakeUp(std::function<void()> wakeUp);

    // Display.
    void setView(View* view);
    View* getView() const { return _view.get(); }
    // The design resolution size (zero without a view).
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    // Not owned; null detaches.
    void setRenderer(Renderer* renderer) {
        _renderer = renderer;
        _frameRequested = true;
    }
    Renderer* getRenderer() const { return _renderer; }

    // The process's texture cache.
    TextureCache* getTextureCache() const;

    Scheduler* getScheduler() { return &_scheduler; }
    ActionManager* getActionManager() { return &_actionManager; }
    EventDispatcher* getEventDispatcher() { return &_eventDispatcher; }

    // Thread-safe: the closure runs on the main thread at the start of the next frame, or
    // before it when the loop calls runQueuedClosures.
    void performInMainThread(std::function<void()> function);
    // Not during a frame, and not in the background (closures wait for the frames then): runs
    // the closures posted so far, so a loop handles messages at once instead of at its next
    // frame; the next frame draws what they changed.
    void runQueuedClosures();

    // Not during a frame. Back to the initial state at once: every scene exits, is cleaned up and
    // released, the pool drained, then remaining timers, actions, listeners, touches and queued
    // closures are dropped, cached textures and pending texture loads too; no view, renderer or
    // custom clock; default interval; frame loop running.
    void reset();

private:
    Director();

    bool refuseInsideFrame(const char* what) const;
    void runFrame(double dt);
    void drainMainThreadQueue();
    void applySceneChange();
    void purgeScenes();
    bool onStack(const Scene* scene) const;
    void retire(RefPtr<Scene> scene);
    void retireFromStack(RefPtr<Scene> scene);

    Scheduler _scheduler;
    ActionManager _actionManager;
    EventDispatcher _eventDispatcher;

    std::vector<RefPtr<Scene>> _stack;
    RefPtr<Scene> _runningScene;
    std::vector<RefPtr<Scene>> _retired;
    bool _inFrame = false;
    bool _endRequested = false;
    bool _ended = false;

    double _animationInterval = DEFAULT_ANIMATION_INTERVAL;
    bool _animating = true;
    bool _nextDeltaTimeZero = true;
    bool _frameRequested = true;
    bool _quietAfterFrame = false;
    std::uint64_t _inputCountAtFrame = 0;
    double _lastTime = 0.0;
    double _pendingTime = 0.0;
    double _totalTime = 0.0;
    std::uint64_t _totalFrames = 0;
    std::shared_ptr<Clock> _clock;

    RefPtr<View> _view;
    Renderer* _renderer = nullptr;

    std::mutex _queueMutex;
    std::vector<std::function<void()>> _queue;
    std::vector<std::function<void()>> _running;
    std::function<void()> _wakeUp;
};

} // namespace engine
