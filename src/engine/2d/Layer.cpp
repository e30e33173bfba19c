/*
 * Starts a layer as a plain node, then stretches it over the design area.
 */
#include "engine/2d/Layer.h"

#include "engine/2d/DesignArea.h"
#include "engine/base/Create.h"

namespace engine {

Layer* Layer::create() {
    return createInstance<Layer>();
}

bool Layer::init() {
    if (!Node::init()) {
        return false;
    }
    coverDesignArea(*this);
    return true;
}

} // namespace engine
