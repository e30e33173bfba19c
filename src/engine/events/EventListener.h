#pragma once

#include "engine/base/Ref.h"
#include "engine/events/Event.h"
#include "engine/events/KeyCode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class EventDispatcher;
class EventCustom;
class Node;
class Touch;

// A registration with the event dispatcher, which retains it while registered. Scene-graph
// listeners belong to a node and follow its drawing order; fixed-priority listeners are called
// by ascending priority (below zero before the scene graph, above zero after it).
class EventListener : public Ref {
public:
    enum class Type { TouchOneByOne, Keyboard, Custom };

    Type getType() const { return _type; }
    const std::string& getListenerId() const { return _listenerId; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isRegistered() const { return _registered; }
    bool isPaused() const { return _paused; }
    Node* getSceneGraphNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }
    // Whether the listener has what it needs to be registered.
    virtual bool checkAvailable() const = 0;

protected:
    EventListener(Type type, std::string listenerId)
        : _type(type), _listenerId(std::move(listenerId)) {}
    void setListenerId(const std::string& listenerId) { _listenerId = listenerId; }

private:
    friend class EventDispatcher;

    Type _type;
    std::string _listenerId;
    bool _enabled = true;
    bool _registered = false;
    bool _paused = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
};

// Touches one at a time. A touch reaches moved, ended and cancelled only in listeners whose
// began returned true; a swallowing listener that claims a touch keeps it from the rest.
class EventListenerTouchOneByOne : public EventListener {
public:
    static constexpr const char* LISTENER_ID = "__touch_one_by_one";

    static EventListenerTouchOneByOne* create();
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne, LISTENER_ID) {}
    bool init() { return true; }

    void setSwallowTouches(bool swallow) { _swallowTouches = swallow; }
    bool isSwallowTouches() const { return _swallowTouches; }
    bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    friend class EventDispatcher;

    bool claims(std::uint64_t serial) const;
    void claim(std::uint64_t serial) { _claimed.push_back(serial); }
    void unclaim(std::uint64_t serial);

    bool _swallowTouches = false;
    std::vector<std::uint64_t> _claimed;
};

class EventListenerKeyboard : public EventListener {
public:
    static constexpr const char* LISTENER_ID = "__keyboard";

    static EventListenerKeyboard* create();
    EventListenerKeyboard() : EventListener(Type::Keyboard, LISTENER_ID) {}
    bool init() { return true; }

    bool checkAvailable() const override { return onKeyPressed || onKeyReleased; }

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

// Listens for custom events of one name.
class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName,
                                       std::function<void(EventCustom*)> callback);
    EventListenerCustom() : EventListener(Type::Custom, "") {}
    bool init(const std::string& eventName, std::function<void(EventCustom*)> callback);

    bool checkAvailable() const override { return static_cast<bool>(_callback); }
    void invoke(EventCustom* event) const { _callback(event); }

private:
    std::function<void(EventCustom*)> _callback;
};

} // namespace engine
