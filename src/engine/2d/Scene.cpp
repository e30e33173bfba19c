/*
 * Sets a scene up as a plain node and then fits it to the design area.
 */
#include "engine/2d/Scene.h"

#include "engine/2d/DesignArea.h"
#include "engine/base/Create.h"

namespace engine {

Scene* Scene::create() {
    return createInstance<Scene>();
}

bool Scene::init() {
    if (!Node::init()) {
        return false;
    }
    coverDesignArea(*this);
    return true;
}

} // namespace engine
