#pragma once

#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "screens/Navigation.h"

#include <functional>
#include <initializer_list>
#include <vector>

// Stands in for screens of other parts of the game: each route given opens an empty probe
// screen named after the route and is recorded, so a test sees where a tap led without the real
// screen. `onMake` runs as a probe is made (a screen reads World while it is created, say).
class RouteProbes {
public:
    void install(std::initializer_list<navigation::Route> routes) {
        for (navigation::Route route : routes) {
            navigation::setRoute(route, [this, route] {
                opened.push_back(route);
                if (onMake) {
                    onMake(route);
                }
                engine::Scene* scene = engine::Scene::create();
                engine::Layer* probe = engine::Layer::create();
                probe->setName(navigation::routeName(route));
                scene->addChild(probe);
                return scene;
            });
        }
    }

    // Whether the running screen is the probe of the route.
    static bool isRunning(navigation::Route route) {
        engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
        return scene && scene->getChildByName(navigation::routeName(route)) != nullptr;
    }

    int count(navigation::Route route) const {
        int n = 0;
        for (navigation::Route r : opened) {
            n += r == route ? 1 : 0;
        }
        return n;
    }

    std::vector<navigation::Route> opened;
    std::function<void(navigation::Route)> onMake;
};
