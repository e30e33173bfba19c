#pragma once

#include "engine/events/Event.h"
#include "engine/events/KeyCode.h"
#include "engine/math/Vec2.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class EventListener;
class EventListenerCustom;
class EventListenerTouchOneByOne;
class Node;
class Touch;

// Synchronous dispatch of touches, keys and custom events.
//
// Order: fixed priorities below zero (ascending), then scene-graph listeners front-most node
// first (only nodes in the running scene; for a new touch also only visible ones, the node and
// every ancestor), then fixed priorities above zero. Ties keep the order of registration.
// Listeners added during a dispatch take part from the next one; a listener removed during a
// dispatch is not called again and is released once the dispatch is over.
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    bool addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // The priority must not be 0 (that is the scene graph's place).
    bool addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Registers a new listener with fixed priority 1 and returns it (owned by the dispatcher).
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                std::function<void(EventCustom*)> callback);

    // Unknown or already removed listeners are ignored.
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& eventName);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // Custom and keyboard events; touches go through the touch entry points.
    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& eventName, void* userData = nullptr);

    // Input in design coordinates, from the window or from tests. A began for an id that is
    // still down cancels the old touch first; moves and ends of unknown ids are ignored.
    void touchBegan(int id, const Vec2& location);
    void touchMoved(int id, const Vec2& location);
    void touchEnded(int id, const Vec2& location);
    void touchCancelled(int id, const Vec2& location);
    void cancelAllTouches();
    void keyPressed(KeyCode key);
    void keyReleased(KeyCode key);
    // Counts the touch phases and keys dispatched so far, so a frame loop sees that input came.
    std::uint64_t getInputCount() const { return _inputCount; }

    // The running scene, set by the director; scene-graph listeners outside it are skipped.
    void setSceneRoot(Node* root) { _sceneRoot = root; }

private:
    struct Group {
        std::vector<EventListener*> fixed;
        std::vector<EventListener*> sceneGraph;
    };
    struct NodeOrder {
        bool visible = false;
    };
    class DispatchScope;

    bool addListener(EventListener* listener);
    void insertIntoGroup(EventListener* listener);
    void detach(EventListener* listener);
    void flushPending();
    void forEachListenerOf(Node* target, bool recursive,
                           const std::function<void(EventListener*)>& action);
    void collectOrdered(const Group& group, bool visibleOnly, std::vector<EventListener*>& out);
    // The listener's node from the scene root down; false when the node is not in the running
    // scene. `visible` when the node and every ancestor are.
    bool pathOf(const Node* node, std::vector<const Node*>& path, bool& visible) const;
    bool usable(const EventListener* listener, bool visibleOnly) const;
    void dispatchTouch(EventTouch::EventCode phase, Touch& touch);
    // Forgets a touch that is down and dispatches its last phase (ended or cancelled).
    void finishTouch(int id, const Vec2& location, EventTouch::EventCode phase);
    void dispatchToGroup(Event& event, const std::string& listenerId);
    void invoke(EventListener* listener, Event& event);

    std::unordered_map<std::string, Group> _groups;
    std::unordered_map<const Node*, std::vector<EventListener*>> _nodeListeners;
    std::vector<EventListener*> _pendingAdds;
    std::vector<EventListener*> _pendingReleases;
    // The nodes of the scene-graph listeners of the last collection (only those: its cost follows
    // the listeners, not the size of the scene).
    std::unordered_map<const Node*, NodeOrder> _nodeOrder;
    std::map<int, std::shared_ptr<Touch>> _touches;
    std::uint64_t _nextTouchSerial = 0;
    std::uint64_t _inputCount = 0;
    Node* _sceneRoot = nullptr;
    int _depth = 0;
    bool _dirty = false;
    bool _enabled = true;
};

} // namespace engine
