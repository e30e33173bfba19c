#pragma once

#include "engine/2d/Node.h"

namespace engine {

// The root of a screen's node tree; the director runs one at a time. It covers the design
// area: content size = the director's window (design) size, positioned by its corner.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;

    // The colour the frame shows around the design area (the bands) while this scene runs;
    // black until set.
    void setBackgroundColor(const Color3B& color) { _backgroundColor = color; }
    const Color3B& getBackgroundColor() const { return _backgroundColor; }

private:
    Color3B _backgroundColor{0, 0, 0};
};

} // namespace engine
