#include "engine/2d/Scene.h"

#include "engine/base/Create.h"
#include "engine/base/Director.h"

namespace engine {

Scene* Scene::create() {
    return createInstance<Scene>();
}

bool Scene::init() {
    if (!Node::init()) {
        return false;
    }
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

} // namespace engine
