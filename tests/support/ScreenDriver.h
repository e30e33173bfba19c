#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/ui/Widget.h"
#include "engine/ui/WidgetLookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

// Drives the running screen as a player would: widgets by name path, taps, the back key, and
// virtual time until something holds. One place for every screen test.
namespace support {

inline engine::Director* director() {
    return engine::Director::getInstance();
}

inline void frame() {
    director()->advance(1.0 / 60);
}

// A widget by a path of names, "panel_awal/ok_button": each name is searched depth-first inside
// the widget found for the name before it, starting from the running scene. Null when any name
// is missing.
inline engine::ui::Widget* findWidget(const std::string& namePath, engine::Node* root = nullptr) {
    engine::Node* node = root ? root : director()->getRunningScene();
    engine::ui::Widget* widget = nullptr;
    std::stringstream names(namePath);
    for (std::string name; std::getline(names, name, '/');) {
        if (!node) {
            return nullptr;
        }
        widget = engine::ui::seekWidgetByName(node, name);
        node = widget;
    }
    return widget;
}

// True when the node and every ancestor are visible.
inline bool isShown(const engine::Node* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) {
            return false;
        }
    }
    return true;
}

// The centre of a node in world points.
inline engine::Vec2 centreOf(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return node->convertToWorldSpace({size.width / 2, size.height / 2});
}

// A finger down and up at a point, then one frame.
inline void tapAt(const engine::Vec2& point) {
    engine::EventDispatcher* events = director()->getEventDispatcher();
    events->touchBegan(0, point);
    events->touchEnded(0, point);
    frame();
}

// Taps the centre of the named widget; fails the test (and returns false) when it is missing or
// hidden.
inline bool tap(const std::string& namePath, engine::Node* root = nullptr) {
    engine::ui::Widget* widget = findWidget(namePath, root);
    if (!widget) {
        ADD_FAILURE() << "no widget \"" << namePath << "\" on the running screen";
        return false;
    }
    if (!isShown(widget)) {
        ADD_FAILURE() << "widget \"" << namePath << "\" is hidden";
        return false;
    }
    tapAt(centreOf(widget));
    return true;
}

// The back key (Escape on the desktop), then one frame.
inline void pressBack() {
    engine::EventDispatcher* events = director()->getEventDispatcher();
    events->keyPressed(engine::KeyCode::Back);
    events->keyReleased(engine::KeyCode::Back);
    frame();
}

// The two ways back a player has: the back key, and a tap on the back control of the screen's
// header ("back_button"), which must act alike.
struct BackWay {
    const char* name;
    bool (*go)();
};
inline const BackWay BACK_WAYS[] = {
    {"back key",
     [] {
         pressBack();
         return true;
     }},
    {"back control",
     [] {
         return tap("back_button");
     }},
};

// The first node of type T in the running scene, depth-first; null when there is none.
template <class T> T* findNode(engine::Node* root = nullptr) {
    engine::Node* node = root ? root : director()->getRunningScene();
    if (!node) {
        return nullptr;
    }
    if (T* found = dynamic_cast<T*>(node)) {
        return found;
    }
    for (engine::Node* child : node->getChildren()) {
        if (T* found = findNode<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

// Runs frames of virtual time until done() holds; false when `seconds` pass first.
inline bool advanceUntil(const std::function<bool()>& done, double seconds = 10.0) {
    for (int frames = static_cast<int>(seconds * 60.0); !done(); --frames) {
        if (frames <= 0 || director()->isEnded()) {
            return false;
        }
        frame();
    }
    return true;
}

// Runs frames until a screen of type T runs (the screen layer is a child of the running scene).
template <class T> T* advanceUntilRunning(double seconds = 10.0) {
    T* screen = nullptr;
    advanceUntil([&] { return (screen = findNode<T>()) != nullptr; }, seconds);
    return screen;
}

} // namespace support
