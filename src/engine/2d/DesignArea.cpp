/*
 * Gives a node the window's size and a centred anchor that its position ignores.
 */
#include "engine/2d/DesignArea.h"

#include "engine/2d/Node.h"
#include "engine/base/Director.h"

namespace engine {

void coverDesignArea(Node& node) {
    node.setIgnoreAnchorPointForPosition(true);
    node.setAnchorPoint(Vec2(0.5f, 0.5f));
    node.setContentSize(Director::getInstance()->getWinSize());
}

} // namespace engine
