#pragma once

#include "engine/2d/Layer.h"
#include "engine/base/Color.h"

namespace engine {

// A layer filled with one colour; the colour's alpha is the node's opacity. Without a size it
// covers the window (design) size.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    bool init() override;
    bool init(const Color4B& color);
    bool init(const Color4B& color, float width, float height);

    void draw(Renderer& renderer, const AffineTransform& transform) override;
};

} // namespace engine
