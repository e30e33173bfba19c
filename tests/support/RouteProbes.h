#pragma once

#include "engine/2d/Scene.h"
#include "engine/base/Create.h"
#include "flow/Navigation.h"
#include "support/RouteProbe.h"

#include <functional>
#include <initializer_list>
#include <vector>

// Probes (support::RouteProbe) for several routes at once, recording every screen opened, so a
// test sees where a tap led, also through pushed screens. `onMake` runs as a probe is made (a
// screen reads World while it is created, say).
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
                scene->addChild(
                    engine::createInstance<support::RouteProbe>(navigation::routeName(route)));
                return scene;
            });
        }
    }

    // Whether the running screen is the probe of the route.
    static bool isRunning(navigation::Route route) {
        return support::runningProbe() == navigation::routeName(route);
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
