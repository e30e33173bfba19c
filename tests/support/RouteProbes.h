#pragma once

#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Create.h"
#include "screens/Navigation.h"
#include "support/ScreenDriver.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>

namespace support {

// A screen standing in for a route that another part of the game builds; it is named after its
// route.
class RouteProbe : public engine::Layer {
public:
    using engine::Layer::init;
    bool init(navigation::Route route) {
        setName(navigation::routeName(route));
        return Layer::init();
    }
};

// Puts probes in the route table and counts the screens made for each route; `onMake` runs as
// a probe is made (a screen reading World in its creation, say).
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
                scene->addChild(engine::createInstance<RouteProbe>(route));
                return scene;
            });
        }
    }

    // Whether the running screen is the probe of the route.
    static bool running(navigation::Route route) {
        const RouteProbe* probe = findNode<RouteProbe>();
        return probe && probe->getName() == navigation::routeName(route);
    }
};

} // namespace support
