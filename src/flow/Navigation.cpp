/*
 * Keeps a table from routes to scene factories and carries out screen changes on the Director's
 * scene stack. Both replace and push build the new scene through make, which finds the factory and
 * names the scene after its route, then settle the band colour and hand the scene to the Director.
 * That name is what isRunning compares later. A route must be registered with setRoute before it
 * can be shown.
 */
#include "flow/Navigation.h"

#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"

#include <map>
#include <string>

namespace navigation {
namespace {

// Built on first use, so a setRoute call during static initialisation elsewhere still finds a
// ready table.
std::map<Route, SceneFactory>& routes() {
    static std::map<Route, SceneFactory> table;
    return table;
}

// The bands around the design area of a screen that names no colour of its own: the light page
// colour of the lists; a pushed screen keeps the one of the screen it covers.
constexpr engine::Color3B PAGE_COLOR{236, 240, 245};
constexpr engine::Color3B UNSET{0, 0, 0};

// Black counts as unset, so a scene whose colour is exactly 0, 0, 0 also takes the one from below,
// or PAGE_COLOR when there is none.
void giveBandColor(engine::Scene& scene, const engine::Scene* below) {
    if (scene.getBackgroundColor() == UNSET) {
        scene.setBackgroundColor(below ? below->getBackgroundColor() : PAGE_COLOR);
    }
}

// The route's new scene, or null with one log line naming what is missing.
engine::Scene* make(Route route, const char* how) {
    const auto found = routes().find(route);
    if (found == routes().end()) {
        engine::logError(std::string("navigation: cannot ") + how + " " + routeName(route) +
                         ": no screen is registered for it");
        return nullptr;
    }
    engine::Scene* scene = found->second();
    if (!scene) {
        engine::logError(std::string("navigation: cannot ") + how + " " + routeName(route) +
                         ": the screen could not be created");
        return nullptr;
    }
    // The scene carries its route's name, so isRunning can tell it.
    scene->setName(routeName(route));
    return scene;
}

} // namespace

const char* routeName(Route route) {
    switch (route) {
    case Route::Login:
        return "Login";
    case Route::MainMenu:
        return "MainMenu";
    case Route::SubTopicSelect:
        return "SubTopicSelect";
    case Route::FriendList:
        return "FriendList";
    case Route::Invitation:
        return "Invitation";
    case Route::Report:
        return "Report";
    case Route::Ranking:
        return "Ranking";
    case Route::UserInfo:
        return "UserInfo";
    case Route::Options:
        return "Options";
    case Route::Matchup:
        return "Matchup";
    case Route::Play:
        return "Play";
    case Route::Result:
        return "Result";
    case Route::NoConnection:
        return "NoConnection";
    case Route::ConnectionTimeout:
        return "ConnectionTimeout";
    }
    return "?";
}

void setRoute(Route route, SceneFactory factory) {
    if (factory) {
        routes()[route] = std::move(factory);
    } else {
        // An empty factory unregisters the route, so a stored factory can be called without a
        // check.
        routes().erase(route);
    }
}

bool hasRoute(Route route) {
    return routes().count(route) > 0;
}

void clearRoutes() {
    routes().clear();
}

bool replace(Route route) {
    engine::Scene* scene = make(route, "replace with");
    if (!scene) {
        return false;
    }
    giveBandColor(*scene, nullptr);
    engine::Director* director = engine::Director::getInstance();
    // The new scene exists by now, so a failed factory leaves the stack untouched. With three
    // scenes stacked, popping to the root leaves one, and replacing that one keeps old screens
    // from staying underneath.
    if (director->getSceneStackSize() > 1) {
        director->popToRootScene();
    }
    return director->replaceScene(scene);
}

bool push(Route route) {
    engine::Scene* scene = make(route, "push");
    if (!scene) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    // Read before pushScene, while the running scene is still the one about to be covered.
    giveBandColor(*scene, director->getRunningScene());
    return director->pushScene(scene);
}

void pop() {
    engine::Director::getInstance()->popScene();
}

bool isRunning(Route route) {
    const engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    return running && running->getName() == routeName(route);
}

} // namespace navigation
