/*
 * Fills the node's box with one colour. The init forms meet in the one taking a Color4B, which
 * splits it into node colour and opacity, so what cascades from the parents also tints and fades
 * the fill when it is drawn.
 */
#include "engine/2d/LayerColor.h"

#include "engine/2d/DrawTransform.h"
#include "engine/base/Create.h"
#include "engine/renderer/Renderer.h"

namespace engine {

LayerColor* LayerColor::create() {
    return createInstance<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color) {
    return createInstance<LayerColor>(color);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return createInstance<LayerColor>(color, width, height);
}

bool LayerColor::init() {
    return init(Color4B(0, 0, 0, 0));
}

bool LayerColor::init(const Color4B& color) {
    // The qualified name matters: a plain init() would reach the override above, which calls back
    // here without end.
    if (!Layer::init()) {
        return false;
    }
    setColor(Color3B{color.r, color.g, color.b});
    setOpacity(color.a);
    return true;
}

bool LayerColor::init(const Color4B& color, float width, float height) {
    if (!init(color)) {
        return false;
    }
    // Replaces the window size that Layer::init has just set.
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& transform) {
    const Size& size = getContentSize();
    const Color3B& color = getDisplayedColor();
    renderer.drawRect(toMatrix2D(transform), size.width, size.height,
                      ColorRGBA{color.r, color.g, color.b, getDisplayedOpacity()});
}

} // namespace engine
