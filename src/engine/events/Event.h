#pragma once

#include "engine/events/KeyCode.h"

#include <string>
#include <vector>

namespace engine {

class Node;
class Touch;

// Something dispatched to listeners; a listener may stop it from reaching the rest.
class Event {
public:
    enum class Type { Touch, Keyboard, Custom };

    virtual ~Event() = default;

    Type getType() const { return _type; }
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }
    // The node of the scene-graph listener now called; null for fixed-priority listeners.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* target) { _currentTarget = target; }

protected:
    explicit Event(Type type) : _type(type) {}

private:
    Type _type;
    bool _stopped = false;
    Node* _currentTarget = nullptr;
};

// An event with a name and optional data (not owned).
class EventCustom : public Event {
public:
    explicit EventCustom(std::string name) : Event(Type::Custom), _name(std::move(name)) {}

    const std::string& getEventName() const { return _name; }
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

private:
    std::string _name;
    void* _userData = nullptr;
};

class EventKeyboard : public Event {
public:
    EventKeyboard(KeyCode key, bool pressed)
        : Event(Type::Keyboard), _key(key), _pressed(pressed) {}

    KeyCode getKeyCode() const { return _key; }
    bool isPressed() const { return _pressed; }

private:
    KeyCode _key;
    bool _pressed;
};

class EventTouch : public Event {
public:
    enum class EventCode { Began, Moved, Ended, Cancelled };

    EventTouch(EventCode code, Touch* touch) : Event(Type::Touch), _code(code), _touches{touch} {}

    EventCode getEventCode() const { return _code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }

private:
    EventCode _code;
    std::vector<Touch*> _touches;
};

} // namespace engine
