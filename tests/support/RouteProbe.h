#pragma once

#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Create.h"
#include "flow/Navigation.h"
#include "support/ScreenDriver.h"

#include <string>

namespace support {

// Stands in for a screen of another branch: a plain layer named after its route.
class RouteProbe : public engine::Layer {
public:
    using Layer::init;
    bool init(const std::string& name) {
        setName(name);
        return Layer::init();
    }
};

// Puts a probe screen in the route table in place of the real screen.
inline void probeRoute(navigation::Route route) {
    navigation::setRoute(route, [route] {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::createInstance<RouteProbe>(navigation::routeName(route)));
        return scene;
    });
}

// The route name of the probe that runs, "" when no probe runs.
inline std::string runningProbe() {
    auto* probe = findNode<RouteProbe>();
    return probe ? probe->getName() : "";
}

} // namespace support
