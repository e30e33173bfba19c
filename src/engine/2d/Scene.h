#pragma once

#include "engine/2d/Node.h"

namespace engine {

// The root of a screen's node tree; the director runs one at a time. It covers the design
// area: content size = the director's window (design) size, positioned by its corner.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

} // namespace engine
