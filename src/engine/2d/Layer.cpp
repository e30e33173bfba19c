#include "engine/2d/Layer.h"

#include "engine/base/Create.h"
#include "engine/base/Director.h"

namespace engine {

Layer* Layer::create() {
    return createInstance<Layer>();
}

bool Layer::init() {
    if (!Node::init()) {
        return false;
    }
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

} // namespace engine
