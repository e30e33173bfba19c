#pragma once

#include <functional>

namespace engine {
class Scene;
}

// Every screen change of the game goes through here. Screens reach each other through routes,
// never through each other's headers; registerScreenRoutes (app/ScreenRoutes.h) fills the table at
// start-up, and tests put probes in it.
namespace navigation {

enum class Route {
    Login,
    MainMenu,
    SubTopicSelect,
    FriendList,
    Invitation,
    Report,
    Ranking,
    UserInfo,
    Options,
    Matchup,
    Play,
    Result,
    NoConnection,
    ConnectionTimeout,
};

using SceneFactory = std::function<engine::Scene*()>;

const char* routeName(Route route);

// A null factory removes the route.
void setRoute(Route route, SceneFactory factory);
bool hasRoute(Route route);
void clearRoutes();

// The screen map's replace: every pushed screen is dropped, then the root is replaced, so one
// screen chain is left and no hidden screen keeps acting. Runs the screen when none runs yet.
bool replace(Route route);
// Puts a screen over the running one; the screens below stay alive and keep their listeners.
bool push(Route route);
// Back to the screen below.
void pop();
// Whether the running scene is one that replace or push made for the route.
bool isRunning(Route route);

} // namespace navigation
