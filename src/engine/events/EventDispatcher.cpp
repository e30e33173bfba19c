/*
 * Delivers custom, keyboard and touch events to registered listeners, grouped by a listener ID.
 * Within a group, negative fixed priorities come first, then listeners tied to nodes from the
 * front-most back, then positive priorities. Callbacks may add or remove listeners: while _depth
 * is above zero, additions wait, removals leave the group lists alone and releases are queued,
 * until the outermost dispatch ends in flushPending. Touches are also kept in a map by id, and the
 * listeners that claim a touch at its start are the ones offered its later phases.
 */
#include "engine/events/EventDispatcher.h"

#include "engine/2d/Node.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/events/Event.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"

#include <algorithm>

namespace engine {

// Counts nested dispatches; the outermost one applies what was added or removed meanwhile.
class EventDispatcher::DispatchScope {
public:
    explicit DispatchScope(EventDispatcher& dispatcher) : _dispatcher(dispatcher) {
        ++_dispatcher._depth;
    }
    ~DispatchScope() {
        // The count must reach zero before the flush: destructors that run there can then change
        // the lists directly instead of queueing into a flush already under way.
        if (--_dispatcher._depth == 0) {
            _dispatcher.flushPending();
        }
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    EventDispatcher& _dispatcher;
};

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
}

bool EventDispatcher::addListener(EventListener* listener) {
    if (!listener) {
        logError("event dispatcher: null listener");
        return false;
    }
    if (listener->_registered) {
        logError("event dispatcher: the listener is already registered");
        return false;
    }
    if (!listener->checkAvailable()) {
        logError("event dispatcher: the listener has no callback");
        return false;
    }
    listener->_registered = true;
    // The dispatcher holds this reference for as long as the listener is registered; detach gives
    // it back.
    listener->retain();
    // Filled at once even during a dispatch, so pausing or removing by node also reaches listeners
    // still waiting in _pendingAdds.
    if (listener->_node) {
        _nodeListeners[listener->_node].push_back(listener);
    }
    if (_depth > 0) {
        _pendingAdds.push_back(listener);
    } else {
        insertIntoGroup(listener);
    }
    return true;
}

bool EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!node) {
        logError("event dispatcher: scene-graph listener without a node");
        return false;
    }
    // A null or already registered listener goes straight to addListener, which logs and refuses
    // it; writing the fields first would alter a live registration.
    if (!listener || listener->_registered) {
        return addListener(listener);
    }
    listener->_node = node;
    listener->_fixedPriority = 0;
    // On a node that is not running yet the listener starts paused and gets nothing until it is
    // resumed.
    listener->_paused = !node->isRunning();
    if (!addListener(listener)) {
        listener->_node = nullptr;
        return false;
    }
    return true;
}

bool EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener,
                                                        int fixedPriority) {
    // collectOrdered takes priorities below 0 before the node listeners and those above 0 after
    // them, so a fixed listener at 0 would be picked up by neither loop.
    if (fixedPriority == 0) {
        logError("event dispatcher: fixed priority 0 is reserved for the scene graph");
        return false;
    }
    if (!listener || listener->_registered) {
        return addListener(listener);
    }
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    listener->_paused = false;
    return addListener(listener);
}

EventListenerCustom*
EventDispatcher::addCustomEventListener(const std::string& eventName,
                                        std::function<void(EventCustom*)> callback) {
    EventListenerCustom* listener = EventListenerCustom::create(eventName, std::move(callback));
    if (!listener || !addEventListenerWithFixedPriority(listener, 1)) {
        return nullptr;
    }
    return listener;
}

void EventDispatcher::insertIntoGroup(EventListener* listener) {
    Group& group = _groups[listener->_listenerId];
    if (listener->_node) {
        group.sceneGraph.push_back(listener);
        return;
    }
    // Keeps the list sorted, with ties in order of insertion: into -1, 1, 1, 5 a new 1 goes at
    // index 3.
    auto at = std::upper_bound(
        group.fixed.begin(), group.fixed.end(), listener->_fixedPriority,
        [](int priority, const EventListener* other) { return priority < other->_fixedPriority; });
    group.fixed.insert(at, listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) {
        return;
    }
    // Looked up by address before it is touched: the caller's pointer may be stale.
    auto take = [&](std::vector<EventListener*>& list, bool eraseNow) {
        auto it = std::find(list.begin(), list.end(), listener);
        if (it == list.end()) {
            return false;
        }
        // During a dispatch the list may be in the middle of a walk, so the entry stays and _dirty
        // asks flushPending to erase it later.
        if (eraseNow) {
            list.erase(it);
        } else {
            _dirty = true;
        }
        return true;
    };
    bool found = take(_pendingAdds, true);
    for (auto it = _groups.begin(); !found && it != _groups.end(); ++it) {
        found = take(it->second.fixed, _depth == 0) || take(it->second.sceneGraph, _depth == 0);
    }
    // A listener removed earlier in the same dispatch is still in its list but no longer
    // registered; without the second test it would be released twice.
    if (found && listener->_registered) {
        detach(listener);
    }
}

void EventDispatcher::detach(EventListener* listener) {
    listener->_registered = false;
    if (Node* node = listener->_node) {
        auto it = _nodeListeners.find(node);
        if (it != _nodeListeners.end()) {
            std::erase(it->second, listener);
            if (it->second.empty()) {
                _nodeListeners.erase(it);
            }
        }
        listener->_node = nullptr;
    }
    // A dispatch on the stack may still hold this pointer in its ordered list, so the release
    // waits for flushPending.
    if (_depth > 0) {
        _pendingReleases.push_back(listener);
    } else {
        listener->release();
    }
}

// Applies the action to the target's listeners and then, if recursive, to those of its children,
// parent before child. It works off _nodeListeners, so fixed-priority listeners are not reached.
void EventDispatcher::forEachListenerOf(Node* target, bool recursive,
                                        const std::function<void(EventListener*)>& action) {
    if (!target) {
        return;
    }
    if (auto it = _nodeListeners.find(target); it != _nodeListeners.end()) {
        // A copy, because removeEventListener as the action erases from this list and, with the
        // last listener, the map entry itself.
        const std::vector<EventListener*> listeners = it->second;
        for (EventListener* listener : listeners) {
            action(listener);
        }
    }
    if (recursive) {
        for (Node* child : target->getChildren()) {
            forEachListenerOf(child, true, action);
        }
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    forEachListenerOf(target, recursive,
                      [this](EventListener* listener) { removeEventListener(listener); });
}

// Only flags change, so a pause takes effect at once, even for listeners whose turn comes later in
// a running dispatch.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    forEachListenerOf(target, recursive, [](EventListener* listener) { listener->_paused = true; });
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    forEachListenerOf(target, recursive,
                      [](EventListener* listener) { listener->_paused = false; });
}

void EventDispatcher::removeCustomEventListeners(const std::string& eventName) {
    std::vector<EventListener*> doomed;
    if (auto it = _groups.find(eventName); it != _groups.end()) {
        doomed = it->second.fixed;
        doomed.insert(doomed.end(), it->second.sceneGraph.begin(), it->second.sceneGraph.end());
    }
    for (EventListener* listener : _pendingAdds) {
        if (listener->_listenerId == eventName) {
            doomed.push_back(listener);
        }
    }
    for (EventListener* listener : doomed) {
        // Custom names share the keys of _groups with the IDs of keyboard and touch listeners; the
        // type check spares those when a name coincides.
        if (listener->_type == EventListener::Type::Custom) {
            removeEventListener(listener);
        }
    }
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> doomed = _pendingAdds;
    for (const auto& [id, group] : _groups) {
        doomed.insert(doomed.end(), group.fixed.begin(), group.fixed.end());
        doomed.insert(doomed.end(), group.sceneGraph.begin(), group.sceneGraph.end());
    }
    for (EventListener* listener : doomed) {
        removeEventListener(listener);
    }
}

// Runs at depth zero, in an order that matters: erase what was unregistered, insert the waiting
// additions, release last.
void EventDispatcher::flushPending() {
    if (_dirty) {
        _dirty = false;
        for (auto& [id, group] : _groups) {
            std::erase_if(group.fixed, [](const EventListener* l) { return !l->_registered; });
            std::erase_if(group.sceneGraph, [](const EventListener* l) { return !l->_registered; });
        }
    }
    std::vector<EventListener*> adds;
    adds.swap(_pendingAdds);
    for (EventListener* listener : adds) {
        insertIntoGroup(listener);
    }
    // Releasing may destroy listeners and what their callbacks hold; the lists are final now.
    std::vector<EventListener*> releases;
    // Swapped out first, since a destructor may dispatch or remove listeners and come back into
    // this function.
    releases.swap(_pendingReleases);
    for (EventListener* listener : releases) {
        listener->release();
    }
}

// Builds the chain from the root down to the node by walking the parents and reversing, and clears
// visible if a link is hidden. False means the node hangs outside the current scene. The node must
// not be null, as front() needs an entry.
bool EventDispatcher::pathOf(const Node* node, std::vector<const Node*>& path,
                             bool& visible) const {
    path.clear();
    visible = true;
    for (const Node* at = node; at; at = at->getParent()) {
        path.push_back(at);
        visible = visible && at->isVisible();
    }
    std::reverse(path.begin(), path.end());
    return _sceneRoot && path.front() == _sceneRoot;
}

namespace {

// Whether the node at the end of path `a` is drawn after the one at the end of `b` (both from
// the same root): siblings in order of z, then arrival; a node after its children with negative
// z and before the others.
bool drawnAfter(const std::vector<const Node*>& a, const std::vector<const Node*>& b) {
    const std::size_t common = std::min(a.size(), b.size());
    // Both paths begin at the scene root, so the comparison starts below it. For root, A, B
    // against root, A, C it stops at i = 2 and ranks B against C.
    std::size_t i = 1;
    while (i < common && a[i] == b[i]) {
        ++i;
    }
    if (i < common) {
        const Node* x = a[i];
        const Node* y = b[i];
        if (x->getLocalZOrder() != y->getLocalZOrder()) {
            return x->getLocalZOrder() > y->getLocalZOrder();
        }
        return x->getOrderOfArrival() > y->getOrderOfArrival();
    }
    if (a.size() == b.size()) {
        return false; // the same node
    }
    // One contains the other: the inner one is drawn after it unless it hangs below z 0.
    return a.size() > b.size() ? a[i]->getLocalZOrder() >= 0 : b[i]->getLocalZOrder() < 0;
}

} // namespace

void EventDispatcher::collectOrdered(const Group& group, bool visibleOnly,
                                     std::vector<EventListener*>& out) {
    for (EventListener* listener : group.fixed) {
        if (listener->_fixedPriority < 0) {
            out.push_back(listener);
        }
    }
    if (!group.sceneGraph.empty()) {
        _nodeOrder.clear();
        struct Candidate {
            EventListener* listener;
            std::vector<const Node*> path;
        };
        std::vector<Candidate> candidates;
        candidates.reserve(group.sceneGraph.size());
        for (EventListener* listener : group.sceneGraph) {
            Candidate candidate{listener, {}};
            bool visible = false;
            if (listener->_node && pathOf(listener->_node, candidate.path, visible)) {
                // Stored before the check because usable looks the node up here; listeners of
                // nodes outside the scene are not collected.
                _nodeOrder[listener->_node] = {visible};
                if (usable(listener, visibleOnly)) {
                    candidates.push_back(std::move(candidate));
                }
            }
        }
        // Front-most first; ties keep the order of registration.
        std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return drawnAfter(a.path, b.path); });
        for (const Candidate& candidate : candidates) {
            out.push_back(candidate.listener);
        }
    }
    for (EventListener* listener : group.fixed) {
        if (listener->_fixedPriority > 0) {
            out.push_back(listener);
        }
    }
}

// Asked while collecting and again right before the call, since an earlier callback may have
// removed, disabled or paused the listener.
bool EventDispatcher::usable(const EventListener* listener, bool visibleOnly) const {
    if (!listener->_registered || !listener->_enabled || listener->_paused) {
        return false;
    }
    if (!listener->_node) {
        return true;
    }
    auto it = _nodeOrder.find(listener->_node);
    return it != _nodeOrder.end() && (!visibleOnly || it->second.visible);
}

void EventDispatcher::invoke(EventListener* listener, Event& event) {
    event.setCurrentTarget(listener->_node);
    // The callback may remove its own node from the scene; this reference keeps the node alive
    // until it returns.
    RefPtr<Node> keep(listener->_node);
    // Groups are found by string alone, so a custom event can land on a group of another type. The
    // casts hold only when both types match.
    if (event.getType() == Event::Type::Custom && listener->_type == EventListener::Type::Custom) {
        static_cast<EventListenerCustom*>(listener)->invoke(static_cast<EventCustom*>(&event));
    } else if (event.getType() == Event::Type::Keyboard &&
               listener->_type == EventListener::Type::Keyboard) {
        auto* keyboard = static_cast<EventListenerKeyboard*>(listener);
        const auto& key = static_cast<const EventKeyboard&>(event);
        const auto& callback = key.isPressed() ? keyboard->onKeyPressed : keyboard->onKeyReleased;
        if (callback) {
            callback(key.getKeyCode(), &event);
        }
    }
}

void EventDispatcher::dispatchToGroup(Event& event, const std::string& listenerId) {
    DispatchScope scope(*this);
    auto it = _groups.find(listenerId);
    if (it == _groups.end()) {
        return;
    }
    const Group& group = it->second;
    if (group.sceneGraph.empty()) {
        // Nothing is inserted during a dispatch, so the list can be walked in place.
        for (std::size_t i = 0; i < group.fixed.size() && !event.isStopped(); ++i) {
            if (usable(group.fixed[i], false)) {
                invoke(group.fixed[i], event);
            }
        }
        return;
    }
    std::vector<EventListener*> ordered;
    // Pointers in this snapshot outlive a removal by a callback, because detach postpones the
    // release.
    collectOrdered(group, false, ordered);
    for (std::size_t i = 0; i < ordered.size() && !event.isStopped(); ++i) {
        if (usable(ordered[i], false)) {
            invoke(ordered[i], event);
        }
    }
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!event || !_enabled) {
        return;
    }
    switch (event->getType()) {
    case Event::Type::Custom:
        dispatchToGroup(*event, static_cast<EventCustom*>(event)->getEventName());
        break;
    case Event::Type::Keyboard:
        dispatchToGroup(*event, EventListenerKeyboard::LISTENER_ID);
        break;
    case Event::Type::Touch:
        logError("event dispatcher: touches go through touchBegan and the other touch calls");
        break;
    }
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* userData) {
    EventCustom event(eventName);
    event.setUserData(userData);
    dispatchEvent(&event);
}

// Runs one phase of a touch through the one-by-one listeners. Began offers it in order and records
// who accepts, until one swallows it or stops the event; the other phases go to claimers alone.
void EventDispatcher::dispatchTouch(EventTouch::EventCode phase, Touch& touch) {
    ++_inputCount;
    DispatchScope scope(*this);
    auto it = _groups.find(EventListenerTouchOneByOne::LISTENER_ID);
    if (it == _groups.end()) {
        return;
    }
    // Visibility is required only to begin a touch: a claimer whose node is hidden midway can
    // still get the moves and the end.
    const bool began = phase == EventTouch::EventCode::Began;
    std::vector<EventListener*> ordered;
    collectOrdered(it->second, began, ordered);
    EventTouch event(phase, &touch);
    for (EventListener* listener : ordered) {
        if (!usable(listener, began) || listener->_type != EventListener::Type::TouchOneByOne) {
            continue;
        }
        auto* touchListener = static_cast<EventListenerTouchOneByOne*>(listener);
        if (!began && !touchListener->claims(touch.getSerial())) {
            continue;
        }
        event.setCurrentTarget(listener->_node);
        RefPtr<Node> keep(listener->_node);
        bool claimed = true;
        switch (phase) {
        case EventTouch::EventCode::Began:
            claimed = touchListener->onTouchBegan && touchListener->onTouchBegan(&touch, &event);
            if (claimed) {
                touchListener->claim(touch.getSerial());
            }
            break;
        case EventTouch::EventCode::Moved:
            if (touchListener->onTouchMoved) {
                touchListener->onTouchMoved(&touch, &event);
            }
            break;
        case EventTouch::EventCode::Ended:
            if (touchListener->onTouchEnded) {
                touchListener->onTouchEnded(&touch, &event);
            }
            break;
        case EventTouch::EventCode::Cancelled:
            if (touchListener->onTouchCancelled) {
                touchListener->onTouchCancelled(&touch, &event);
            }
            break;
        }
        // A swallowing listener ends the walk only if it claimed the touch; its refusal lets the
        // next one try.
        if ((claimed && touchListener->_swallowTouches) || event.isStopped()) {
            break;
        }
    }
    // The touch is over, so its serial is cleared from the whole group, including listeners that
    // were paused, disabled or behind a stop and missed the call above.
    if (!began && phase != EventTouch::EventCode::Moved) {
        const Group& group = it->second;
        const std::vector<EventListener*>* lists[] = {&group.fixed, &group.sceneGraph,
                                                      &_pendingAdds};
        for (const auto* list : lists) {
            for (EventListener* listener : *list) {
                if (listener->_type == EventListener::Type::TouchOneByOne) {
                    static_cast<EventListenerTouchOneByOne*>(listener)->unclaim(touch.getSerial());
                }
            }
        }
    }
}

void EventDispatcher::touchBegan(int id, const Vec2& location) {
    if (!_enabled) {
        return;
    }
    // A second press of an id still down first cancels the old touch at its last place, so
    // claimers see it finish before the new one starts.
    if (auto it = _touches.find(id); it != _touches.end()) {
        touchCancelled(id, it->second->getLocation());
    }
    // An id may come back, but each touch takes the next serial; claims go by serial, so an old
    // claim does not catch a new touch with the same id.
    auto touch = std::make_shared<Touch>(id, ++_nextTouchSerial, location);
    _touches[id] = touch;
    dispatchTouch(EventTouch::EventCode::Began, *touch);
}

void EventDispatcher::touchMoved(int id, const Vec2& location) {
    auto it = _touches.find(id);
    if (!_enabled || it == _touches.end()) {
        return;
    }
    // Holds its own reference, because a callback that ends this touch erases the map entry while
    // the touch is still in use.
    std::shared_ptr<Touch> touch = it->second;
    touch->moveTo(location);
    dispatchTouch(EventTouch::EventCode::Moved, *touch);
}

void EventDispatcher::touchEnded(int id, const Vec2& location) {
    finishTouch(id, location, EventTouch::EventCode::Ended);
}

void EventDispatcher::touchCancelled(int id, const Vec2& location) {
    finishTouch(id, location, EventTouch::EventCode::Cancelled);
}

// Does not look at _enabled, so touches begun before the dispatcher was switched off can still
// finish and give up their claims.
void EventDispatcher::finishTouch(int id, const Vec2& location, EventTouch::EventCode phase) {
    auto it = _touches.find(id);
    if (it == _touches.end()) {
        return;
    }
    std::shared_ptr<Touch> touch = it->second;
    // Taken out before the callbacks run: one that cancels all touches or starts this id again
    // then does not meet the finished touch.
    _touches.erase(it);
    touch->moveTo(location);
    dispatchTouch(phase, *touch);
}

void EventDispatcher::cancelAllTouches() {
    // Starts from begin() each time, since callbacks may change the map; finishTouch erases the
    // entry, so each round uses one up.
    while (!_touches.empty()) {
        const int id = _touches.begin()->first;
        const Vec2 location = _touches.begin()->second->getLocation();
        touchCancelled(id, location);
    }
}

void EventDispatcher::keyPressed(KeyCode key) {
    // Counted even while dispatching is disabled; that test comes later, in dispatchEvent.
    ++_inputCount;
    EventKeyboard event(key, true);
    dispatchEvent(&event);
}

void EventDispatcher::keyReleased(KeyCode key) {
    ++_inputCount;
    EventKeyboard event(key, false);
    dispatchEvent(&event);
}

} // namespace engine
