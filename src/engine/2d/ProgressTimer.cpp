/*
 * Draws a retained sprite's picture as a radial sweep. setSprite() takes the picture and the
 * content size, setPercentage() stores how much to reveal, and draw() combines both into one quad
 * for drawRadialProgress(). The sprite's texture, rectangle and colours are read at draw time, but
 * its size is copied only in setSprite().
 */
#include "engine/2d/ProgressTimer.h"

#include "engine/2d/DrawTransform.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/renderer/RadialProgress.h"

#include <algorithm>

namespace engine {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    return createInstance<ProgressTimer>(sprite);
}

bool ProgressTimer::init(Sprite* sprite) {
    if (!Node::init()) {
        return false;
    }
    if (!sprite) {
        logError("progress timer: no sprite");
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    _sprite = RefPtr<Sprite>(sprite);
    // A null sprite leaves the node without a size, and draw() then returns early.
    setContentSize(sprite ? sprite->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float percentage) {
    _percentage = std::clamp(percentage, 0.0f, 100.0f);
}

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& transform) {
    // The negated comparison rejects NaN as well as zero.
    if (!_sprite || !_sprite->getTexture() || !(_percentage > 0.0f)) {
        return;
    }
    const Rect& rect = _sprite->getTextureRect();
    const Size& size = getContentSize();
    TextureDraw quad;
    quad.texture = _sprite->getTexture()->getRendererTexture(renderer);
    quad.source = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    quad.width = size.width;
    quad.height = size.height;
    quad.transform = toMatrix2D(transform);
    const Color3B& own = getDisplayedColor();
    const Color3B& picture = _sprite->getDisplayedColor();
    // Multiplies the two colours per channel with integer division, so 255 leaves the other value
    // unchanged: 200 with 128 gives 25600 / 255 = 100.
    quad.tint = {static_cast<std::uint8_t>(own.r * picture.r / 255),
                 static_cast<std::uint8_t>(own.g * picture.g / 255),
                 static_cast<std::uint8_t>(own.b * picture.b / 255)};
    quad.opacity = static_cast<float>(getDisplayedOpacity()) / 255.0f *
                   static_cast<float>(_sprite->getDisplayedOpacity()) / 255.0f;
    drawRadialProgress(renderer, quad, _percentage);
}

} // namespace engine
