#pragma once

#include "support/RouteProbe.h"

#include <functional>
#include <initializer_list>
#include <map>

namespace support {

// Route probes that count the screens made for each route; `onMake` runs as a probe is made
// (to see what World holds when a real screen would read it).
struct RouteProbes {
    std::map<navigation::Route, int> made;
    std::function<void(navigation::Route)> onMake;

    void install(std::initializer_list<navigation::Route> routes) {
        for (navigation::Route route : routes) {
            navigation::setRoute(route, [this, route] {
                ++made[route];
                if (onMake) {
                    onMake(route);
                }
                engine::Scene* scene = engine::Scene::create();
                scene->addChild(engine::createInstance<RouteProbe>(navigation::routeName(route)));
                return scene;
            });
        }
    }

    // Whether the running screen is the probe of the route.
    static bool running(navigation::Route route) {
        return runningProbe() == navigation::routeName(route);
    }
};

} // namespace support
