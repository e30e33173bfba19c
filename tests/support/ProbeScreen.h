#pragma once

#include "engine/2d/Layer.h"
#include "engine/2d/Scene.h"
#include "engine/base/Create.h"
#include "screens/Navigation.h"
#include "support/ScreenDriver.h"

#include <string>

namespace support {

// An empty screen named after the route it stands in for, so a test sees where navigation led
// without building the real screen.
class ProbeScreen : public engine::Layer {
public:
    using Layer::init;
    bool init(const std::string& name) {
        setName(name);
        return Layer::init();
    }
};

// Puts a probe in the route table in place of the real screen.
inline void probeRoute(navigation::Route route) {
    navigation::setRoute(route, [route] {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::createInstance<ProbeScreen>(navigation::routeName(route)));
        return scene;
    });
}

// The name of the probe running now, "" when the running screen is no probe.
inline std::string runningProbe() {
    auto* probe = findNode<ProbeScreen>();
    return probe ? probe->getName() : "";
}

} // namespace support
