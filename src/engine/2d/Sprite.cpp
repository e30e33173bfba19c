/*
 * Draws a rectangle of a texture as one quad. The init() overloads set the centre anchor first and
 * then the picture. Picture changes go through setTextureRect(), which makes the content size
 * equal to the rectangle's size and drops the current frame; setSpriteFrame() therefore stores its
 * frame afterwards. draw() works from the stored texture and rectangle and does not consult the
 * frame.
 */
#include "engine/2d/Sprite.h"

#include "engine/2d/DrawTransform.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"

namespace engine {

Sprite* Sprite::create() {
    return createInstance<Sprite>();
}

Sprite* Sprite::create(const std::string& file) {
    return createInstance<Sprite>(file);
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    return createInstance<Sprite>(file, rect);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return createInstance<Sprite>(texture);
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect) {
    return createInstance<Sprite>(texture, rect);
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    // init() would accept a null frame and leave an empty sprite, so null is refused here.
    if (!frame) {
        logError("sprite: no sprite frame");
        return nullptr;
    }
    return createInstance<Sprite>(frame);
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        log("sprite: no sprite frame named " + name);
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

bool Sprite::init() {
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::init(const std::string& file) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    // A failed load ends here, before any node setup.
    return texture && init(texture);
}

bool Sprite::init(const std::string& file, const Rect& rect) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    return texture && init(texture, rect);
}

bool Sprite::init(Texture2D* texture) {
    if (!init()) {
        return false;
    }
    setTexture(texture);
    return true;
}

bool Sprite::init(Texture2D* texture, const Rect& rect) {
    if (!init()) {
        return false;
    }
    // Assigned directly, because setTexture() would select the whole texture first.
    _texture = RefPtr<Texture2D>(texture);
    setTextureRect(rect);
    return true;
}

bool Sprite::init(SpriteFrame* frame) {
    if (!init()) {
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

void Sprite::setTexture(Texture2D* texture) {
    _texture = RefPtr<Texture2D>(texture);
    // A null texture gives an empty rectangle, so the content size becomes zero and draw() skips
    // the sprite.
    setTextureRect(texture ? Rect(Vec2(), texture->getContentSize()) : Rect());
}

bool Sprite::setTexture(const std::string& file) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    if (!texture) {
        return false;
    }
    setTexture(texture);
    return true;
}

void Sprite::setTextureRect(const Rect& rect) {
    _frame.reset();
    _rect = rect;
    setContentSize(rect.size);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        logError("sprite: no sprite frame");
        return;
    }
    // Holds the frame while setTextureRect() releases _frame. If both are the same object and this
    // sprite had the last reference, the frame would otherwise be destroyed in the middle of the
    // call.
    RefPtr<SpriteFrame> keep(frame);
    _texture = RefPtr<Texture2D>(frame->getTexture());
    setTextureRect(frame->getRect());
    _frame = keep;
}

bool Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        log("sprite: no sprite frame named " + name);
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!_texture || !(_rect.size.width > 0.0f) || !(_rect.size.height > 0.0f)) {
        return;
    }
    const float width = _rect.size.width;
    const float height = _rect.size.height;
    TextureDraw quad;
    quad.texture = _texture->getRendererTexture(renderer);
    quad.source = {_rect.origin.x, _rect.origin.y, width, height};
    quad.width = width;
    quad.height = height;
    // Placed before the flips, so _snap gets the same transform whether or not the sprite is
    // mirrored.
    quad.transform = _snap.place(renderer, toMatrix2D(transform), getAnchorPointInPoints().x,
                                 getAnchorPointInPoints().y);
    if (_flippedX) {
        // Mirrors inside the quad's own box, x becoming width - x: with width 40, 0 goes to 40 and
        // 40 to 0, so the sprite stays in place. The vertical flip does the same with the height.
        quad.transform = quad.transform * Matrix2D{-1, 0, 0, 1, width, 0};
    }
    if (_flippedY) {
        quad.transform = quad.transform * Matrix2D{1, 0, 0, -1, 0, height};
    }
    const Color3B& color = getDisplayedColor();
    quad.tint = {color.r, color.g, color.b};
    quad.opacity = static_cast<float>(getDisplayedOpacity()) / 255.0f;
    renderer.drawQuad(quad);
}

} // namespace engine
