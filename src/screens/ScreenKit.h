#pragma once

#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Create.h"

#include <functional>
#include <string>

namespace engine {
class Node;
namespace ui {
class Button;
class ScrollView;
class Widget;
} // namespace ui
} // namespace engine

// What every screen does the same way: its class base (create, the scene it runs in), its back
// key, loading its layout and finding the widgets in it, the snapshot backdrop of a screen shown
// over another, the way to the options screen, asking the game server, and dropping what it
// asked for when it goes.
namespace screen_kit {

// A new scene holding a new Screen (Screen::create()), then `dress(*scene, *screen)` (the colour
// of its bands, say); an empty scene when the screen does not start.
template <class Screen, class Dress> engine::Scene* sceneWith(Dress dress) {
    engine::Scene* scene = engine::Scene::create();
    if (Screen* layer = Screen::create()) {
        scene->addChild(layer);
        dress(*scene, *layer);
    }
    return scene;
}

template <class Screen> engine::Scene* sceneWith() {
    return sceneWith<Screen>([](engine::Scene&, Screen&) {});
}

// The back key, released while `screen` runs, runs `onBack`. The listener goes with the screen.
void onBackKey(engine::Node& screen, std::function<void()> onBack);

// The widget named by the last part of `path` ("Header/Logo": "Logo") anywhere below `root`;
// null when `root` is null or holds none, with one log line naming `layout` and `path`.
engine::ui::Widget* lookUp(engine::Node* root, const char* layout, const std::string& path);

// A list page's scroll view and its content ("isi_scrollview"), both stacked top to bottom, the
// view bouncing at its ends; the content, or null (one log line) when `layout` lacks it.
engine::ui::Widget* stackList(engine::ui::ScrollView& scrollView, const char* layout);

// The snapshot of the screen below (World::captureCurrentScene) as the backdrop of `screen`, in
// a sprite of its own, since another screen may show the snapshot itself. Nothing without one.
void addSnapshotBackdrop(engine::Node& screen);

// The options screen over the running one, which it shows, snapshot, as its backdrop.
void openOptions();
// The header's options button: ScreenHeader's look, its right edge inside `rightEdge`; a
// completed tap opens the options screen.
void addOptionsAction(engine::ui::Button& button, float rightEdge);

// Loads `layout` and adds its root to `screen`; the root, or null when the file does not load.
engine::ui::Widget* addLayout(engine::Node& screen, const char* layout);

// Posts `path` to the game server (World's address, with a nonce). The reply goes to `onReply`
// while `owner` lives; a null owner makes a request of nobody's, which outlives the screen.
void post(engine::Node* owner, const std::string& path,
          std::function<void(const std::string& body)> onReply);

// Forgets the requests `screen` made that have not been answered: their callbacks never run.
void dropRequests(engine::Node& screen);

// The base of a screen class: Derived::create(), Derived::createScene() (a scene holding a new
// screen; a screen whose scene needs more declares its own), and the screen's unanswered
// requests dropped when it goes.
template <class Derived, class Base = engine::Layer> class Screen : public Base {
public:
    static engine::Scene* createScene() { return sceneWith<Derived>(); }
    static Derived* create() { return engine::createInstance<Derived>(); }
    ~Screen() override { dropRequests(*this); }
};

} // namespace screen_kit
