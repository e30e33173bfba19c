#pragma once

#include "engine/2d/Node.h"

namespace engine {

// A full-screen layer of a scene; screens derive from it. Content size = the director's window
// (design) size, positioned by its corner.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

} // namespace engine
