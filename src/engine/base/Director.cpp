/*
 * Runs frames and switches scenes, keeping what is requested apart from what is running. Stack
 * calls change only _stack or _endRequested, and applySceneChange later brings _runningScene in
 * line with the top of the stack. Time enters through mainLoop, which measures it, or advance,
 * which is given it, and both end in runFrame. Scenes that leave go to _retired, so they outlive
 * the callbacks still using them. _inFrame keeps the frame entry points and reset from nesting,
 * and _queueMutex guards the closure queue and the wake-up, which other threads may reach.
 */
#include "engine/base/Director.h"

#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Time.h"
#include "engine/platform/View.h"
#include "engine/renderer/Renderer.h"
#include "engine/texture/TextureCache.h"

#include <algorithm>
#include <limits>
#include <string>

namespace engine {

namespace {

// The view's fit of the design area into the frame, as the renderer's design-to-pixel map.
Viewport viewportOf(const View& view) {
    const Rect& area = view.getViewport();
    return {view.getScale(), area.origin.x, area.origin.y};
}

} // namespace

Director* Director::getInstance() {
    // Never destroyed: nodes alive at exit still reach their scheduler and dispatcher.
    static Director* instance = new Director();
    return instance;
}

Director::Director() : _clock(std::make_shared<SteadyClock>()) {
}

bool Director::onStack(const Scene* scene) const {
    return std::any_of(_stack.begin(), _stack.end(),
                       [scene](const RefPtr<Scene>& entry) { return entry.get() == scene; });
}

// Holds the reference until the end of the frame, or until reset, so that a scene can replace
// itself from its own callback without being destroyed while that callback runs.
void Director::retire(RefPtr<Scene> scene) {
    if (scene) {
        _retired.push_back(std::move(scene));
    }
}

void Director::retireFromStack(RefPtr<Scene> scene) {
    // The running scene is cleaned up at the switch; one hidden below it never runs again.
    if (scene && scene.get() != _runningScene.get()) {
        scene->cleanup();
    }
    retire(std::move(scene));
}

bool Director::runWithScene(Scene* scene) {
    if (!_stack.empty()) {
        logError("director: runWithScene needs an empty scene stack");
        return false;
    }
    return pushScene(scene);
}

bool Director::replaceScene(Scene* scene) {
    // With nothing to replace, this acts as a push.
    if (_stack.empty()) {
        return pushScene(scene);
    }
    if (!scene || _endRequested || onStack(scene)) {
        logError("director: cannot replace with a null scene or one already on the stack");
        return false;
    }
    retireFromStack(std::move(_stack.back()));
    _stack.back() = RefPtr<Scene>(scene);
    return true;
}

bool Director::pushScene(Scene* scene) {
    if (!scene || _endRequested || onStack(scene)) {
        logError("director: cannot push a null scene or one already on the stack");
        return false;
    }
    _stack.emplace_back(scene);
    return true;
}

void Director::popScene() {
    if (_stack.empty()) {
        logError("director: no scene to pop");
        return;
    }
    retire(std::move(_stack.back()));
    _stack.pop_back();
    // end() only sets a flag, so the popped scene keeps running until the next switch point, where
    // purgeScenes exits it.
    if (_stack.empty()) {
        end();
    }
}

void Director::popToRootScene() {
    if (_stack.empty()) {
        logError("director: no scene to pop to the root of");
        return;
    }
    while (_stack.size() > 1) {
        RefPtr<Scene> scene = std::move(_stack.back());
        // The entry leaves the stack before its cleanup runs, so callbacks made from there already
        // see the shorter stack.
        _stack.pop_back();
        retireFromStack(std::move(scene));
    }
}

void Director::end() {
    _endRequested = true;
}

void Director::purgeScenes() {
    // Kept for comparison only, because _runningScene is moved from below. The retired reference
    // keeps the object alive, so the address cannot be reused by another scene meanwhile.
    const Scene* running = _runningScene.get();
    if (_runningScene) {
        _runningScene->onExit();
        _runningScene->cleanup();
        _eventDispatcher.setSceneRoot(nullptr);
        retire(std::move(_runningScene));
    }
    while (!_stack.empty()) {
        RefPtr<Scene> scene = std::move(_stack.back());
        _stack.pop_back();
        // The running scene is normally on the stack too and was cleaned up above; this check
        // avoids a second cleanup.
        if (scene.get() != running) {
            scene->cleanup();
        }
        retire(std::move(scene));
    }
}

void Director::applySceneChange() {
    if (_endRequested) {
        purgeScenes();
        // Cleared only after the purge, so that a push or replace made from an onExit callback is
        // still refused.
        _endRequested = false;
        _ended = true;
        return;
    }
    Scene* next = _stack.empty() ? nullptr : _stack.back().get();
    if (next == _runningScene.get()) {
        return;
    }
    if (_runningScene) {
        _runningScene->onExit();
        // A scene merely covered by a push is still on the stack and keeps its state for its
        // return; one that was replaced or popped is cleaned up.
        if (!onStack(_runningScene.get())) {
            _runningScene->cleanup();
        }
        retire(std::move(_runningScene));
    }
    // Set before onEnter, so the new scene already finds itself as the running one. A scene change
    // made in onEnter alters only the stack and waits for the next switch point.
    _runningScene = RefPtr<Scene>(next);
    _eventDispatcher.setSceneRoot(next);
    if (next) {
        next->onEnter();
    }
}

void Director::setAnimationInterval(double seconds) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(seconds > 0.0)) {
        logError("director: the frame interval must be positive");
        return;
    }
    _animationInterval = seconds;
}

void Director::stopAnimation() {
    _animating = false;
}

void Director::startAnimation() {
    if (!_animating) {
        _animating = true;
        // Time spent stopped must not reach the scene as one large step.
        _nextDeltaTimeZero = true;
        _frameRequested = true;
    }
}

void Director::setClock(std::shared_ptr<Clock> clock) {
    _clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
    // _lastTime came from the previous clock, whose origin may differ, so the next frame must not
    // subtract it.
    _nextDeltaTimeZero = true;
}

void Director::mainLoop() {
    if (refuseInsideFrame("mainLoop") || !_animating || _ended) {
        return;
    }
    const double now = _clock->now();
    // A clock that steps backwards gives 0 instead of a negative step.
    double dt = _nextDeltaTimeZero ? 0.0 : std::max(0.0, now - _lastTime);
    _nextDeltaTimeZero = false;
    _lastTime = now;
    // With an interval of 0.1 and a dt of 0.5 after a quiet frame, 0.4 goes to the scheduler as
    // idle time and the frame runs with 0.1. The total time still grows by 0.5.
    if (_quietAfterFrame && dt > _animationInterval) {
        const double idle = dt - _animationInterval;
        _scheduler.passIdleTime(idle);
        _totalTime += idle;
        dt = _animationInterval;
    }
    runFrame(dt);
}

double Director::getClockTime() const {
    return _clock->now();
}

bool Director::needsFrame() {
    if (!_animating || _ended || refuseInsideFrame("needsFrame")) {
        return false;
    }
    // Cheap checks come first; the queue, which needs the lock, is looked at last.
    if (_frameRequested || _totalFrames == 0 || _endRequested ||
        _eventDispatcher.getInputCount() != _inputCountAtFrame) {
        return true;
    }
    Scene* next = _stack.empty() ? nullptr : _stack.back().get();
    if (next != _runningScene.get() || _actionManager.hasRunningActions() ||
        _scheduler.hasActiveUpdates() || secondsUntilNextTimer() <= TIME_EPSILON) {
        return true;
    }
    std::lock_guard<std::mutex> lock(_queueMutex);
    return !_queue.empty();
}

double Director::secondsUntilNextTimer() const {
    if (!_animating || _ended) {
        return std::numeric_limits<double>::infinity();
    }
    // The scheduler's figure dates from the last frame, so clock time since then is taken off: a
    // timer 2 s away then is 1.5 s away after waiting 0.5 s.
    const double waited = _nextDeltaTimeZero ? 0.0 : std::max(0.0, _clock->now() - _lastTime);
    return std::max(0.0, _scheduler.secondsUntilNextTimer() - waited);
}

void Director::setWakeUp(std::function<void()> wakeUp) {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _wakeUp = std::move(wakeUp);
}

void Director::advance(double seconds) {
    if (refuseInsideFrame("advance") || !(seconds > 0.0) || !_animating || _ended) {
        return;
    }
    _pendingTime += seconds;
    // With an interval of 0.1, advance(0.25) runs two frames and carries 0.05 over. The epsilon
    // keeps rounding error from delaying a frame that is due, and the flags are checked again
    // because a frame can stop or end the director.
    while (_pendingTime + TIME_EPSILON >= _animationInterval && _animating && !_ended) {
        _pendingTime -= _animationInterval;
        runFrame(_animationInterval);
    }
    // The remainder is dropped so that time left from before the stop does not add to a later run.
    if (!_animating || _ended) {
        _pendingTime = 0.0;
    }
}

bool Director::refuseInsideFrame(const char* what) const {
    if (_inFrame) {
        logError(std::string("director: ") + what + " cannot be called during a frame");
    }
    return _inFrame;
}

void Director::runFrame(double dt) {
    _inFrame = true;
    drainMainThreadQueue();
    // Comes after the queue, so a scene change posted by a worker thread takes effect in this same
    // frame.
    applySceneChange();
    _totalTime += dt;
    ++_totalFrames;
    _actionManager.beginPass();
    _scheduler.update(static_cast<float>(dt));
    _actionManager.update(static_cast<float>(dt));
    applySceneChange();
    if (_renderer && _runningScene) {
        if (_view) {
            _renderer->setViewport(viewportOf(*_view));
        }
        // The frame is cleared to the scene's background colour at full opacity before the scene
        // draws over it.
        const Color3B& bands = _runningScene->getBackgroundColor();
        _renderer->beginFrame(ColorRGBA{bands.r, bands.g, bands.b, 255});
        _runningScene->visit(*_renderer, AffineTransform::identity());
        _renderer->endFrame();
    }
    _frameRequested = false;
    // Input dispatched up to this point counts as handled; only a later change of the count makes
    // needsFrame ask for another frame.
    _inputCountAtFrame = _eventDispatcher.getInputCount();
    _quietAfterFrame = !_actionManager.hasRunningActions() && !_scheduler.hasActiveUpdates();
    // Swapped out first because destroying a scene can run code that retires another; that one
    // then lands in the emptied _retired rather than in the vector being cleared.
    std::vector<RefPtr<Scene>> retired;
    retired.swap(_retired);
    retired.clear();
    AutoreleasePool::getInstance()->clear();
    _inFrame = false;
}

void Director::drainMainThreadQueue() {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        // Only the swap needs the lock. Closures run outside it and may post again; such a closure
        // goes to _queue and waits for the next drain. _running must be empty here, which holds
        // because drains do not nest.
        _running.swap(_queue);
    }
    for (auto& function : _running) {
        function();
    }
    _running.clear();
}

void Director::runQueuedClosures() {
    if (refuseInsideFrame("runQueuedClosures") || !_animating || _ended) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_queue.empty()) {
            return;
        }
    }
    // Marks the closures as inside a frame, so that a call to mainLoop, advance or reset from one
    // of them is refused.
    _inFrame = true;
    drainMainThreadQueue();
    _inFrame = false;
    _frameRequested = true;
}

// The wake-up is called with _queueMutex held, so it must not post a closure or call setWakeUp:
// the mutex is not recursive.
void Director::performInMainThread(std::function<void()> function) {
    if (!function) {
        return;
    }
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.push_back(std::move(function));
    // Under the lock: a loop that removes its wake-up never sees it called afterwards.
    if (_queue.size() == 1 && _wakeUp) {
        _wakeUp();
    }
}

void Director::setView(View* view) {
    _view = RefPtr<View>(view);
}

TextureCache* Director::getTextureCache() const {
    return TextureCache::getInstance();
}

Size Director::getWinSize() const {
    return _view ? _view->getDesignResolutionSize() : Size{};
}

Size Director::getVisibleSize() const {
    return _view ? _view->getVisibleSize() : Size{};
}

Vec2 Director::getVisibleOrigin() const {
    return _view ? _view->getVisibleOrigin() : Vec2{};
}

void Director::reset() {
    if (refuseInsideFrame("reset")) {
        return;
    }
    purgeScenes();
    // purgeScenes only moved the scenes here. Dropping them before the managers are emptied lets
    // their destructors run while timers, actions and listeners are still in place.
    _retired.clear();
    AutoreleasePool::getInstance()->clear();
    _eventDispatcher.cancelAllTouches();
    _scheduler.unscheduleAll();
    _actionManager.removeAllActions();
    _eventDispatcher.removeAllEventListeners();
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _queue.clear();
    }
    TextureCache::getInstance()->cancelAsyncLoads();
    TextureCache::getInstance()->removeAllTextures();
    // A second drain, for objects autoreleased while touches, timers, actions, listeners and
    // textures were being dropped.
    AutoreleasePool::getInstance()->clear();
    _endRequested = false;
    _ended = false;
    _animationInterval = DEFAULT_ANIMATION_INTERVAL;
    _animating = true;
    _nextDeltaTimeZero = true;
    _frameRequested = true;
    _quietAfterFrame = false;
    // Takes the dispatcher's current count as the baseline, since touches were cancelled above.
    // _wakeUp is left alone, so a living FrameLoop is still woken after a reset.
    _inputCountAtFrame = _eventDispatcher.getInputCount();
    _lastTime = 0.0;
    _pendingTime = 0.0;
    _totalTime = 0.0;
    _totalFrames = 0;
    _clock = std::make_shared<SteadyClock>();
    _view.reset();
    _renderer = nullptr;
}

} // namespace engine
