/*
 * Draws a sprite frame stretched over the content size as nine slices. The static creators first
 * resolve a file or a frame name to a SpriteFrame and turn a centre rectangle into insets, so the
 * init() overloads deal only with frames and insets. Those pass them to setSpriteFrame(), which
 * stores both and fills in an empty content size; draw() later combines the stored state with the
 * node's displayed colour and opacity.
 */
#include "engine/2d/Scale9Sprite.h"

#include "engine/2d/DrawTransform.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/renderer/NineSlice.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"

namespace engine {

namespace {

SpriteFrame* frameOfFile(const std::string& file) {
    Texture2D* texture = TextureCache::getInstance()->addImage(file);
    // The whole texture becomes the frame, so plain files and named frames share the same path
    // from here on.
    return texture ? SpriteFrame::create(texture, Rect(Vec2(), texture->getContentSize()))
                   : nullptr;
}

SpriteFrame* frameNamed(const std::string& name) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        log("nine-slice sprite: no sprite frame named " + name);
    }
    return frame;
}

// Uses the frame's own slice if it has one, else a third of each side: a 30 x 24 frame gives 10,
// 8, 10, 8 for left, top, right and bottom.
Insets defaultInsets(const SpriteFrame& frame) {
    if (frame.hasSlice()) {
        return frame.getSlice();
    }
    const Size& size = frame.getOriginalSize();
    return {size.width / 3.0f, size.height / 3.0f, size.width / 3.0f, size.height / 3.0f};
}

// A centre rectangle without area stands for the default insets.
Insets insetsOfCentre(const Rect& centre, const SpriteFrame& frame) {
    // The negated tests also send NaN sizes to the defaults.
    if (!(centre.size.width > 0.0f) || !(centre.size.height > 0.0f)) {
        return defaultInsets(frame);
    }
    // The first two insets are the centre's own offsets, the others what remains beyond it: a 6 x
    // 4 centre at (10, 8) in a 30 x 24 frame gives 10, 8, 30 - 16 = 14 and 24 - 12 = 12. The
    // centre must lie inside the frame, or an inset turns negative.
    const Size& size = frame.getOriginalSize();
    return {centre.origin.x, centre.origin.y, size.width - centre.getMaxX(),
            size.height - (centre.origin.y + centre.size.height)};
}

} // namespace

Scale9Sprite* Scale9Sprite::create() {
    return createInstance<Scale9Sprite>();
}

Scale9Sprite* Scale9Sprite::create(const std::string& file) {
    SpriteFrame* frame = frameOfFile(file);
    return frame ? createInstance<Scale9Sprite>(frame) : nullptr;
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Insets& capInsets) {
    SpriteFrame* frame = frameOfFile(file);
    return frame ? createInstance<Scale9Sprite>(frame, capInsets) : nullptr;
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    SpriteFrame* frame = frameOfFile(file);
    return frame ? createInstance<Scale9Sprite>(frame, insetsOfCentre(capInsets, *frame)) : nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
    SpriteFrame* frame = frameNamed(name);
    return frame ? createInstance<Scale9Sprite>(frame) : nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name,
                                                      const Insets& capInsets) {
    SpriteFrame* frame = frameNamed(name);
    return frame ? createInstance<Scale9Sprite>(frame, capInsets) : nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name,
                                                      const Rect& capInsets) {
    SpriteFrame* frame = frameNamed(name);
    return frame ? createInstance<Scale9Sprite>(frame, insetsOfCentre(capInsets, *frame)) : nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    // Checked here because init() succeeds even with a null frame, which would yield a sprite with
    // nothing to draw.
    if (!frame) {
        logError("nine-slice sprite: no sprite frame");
        return nullptr;
    }
    return createInstance<Scale9Sprite>(frame);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Insets& capInsets) {
    if (!frame) {
        logError("nine-slice sprite: no sprite frame");
        return nullptr;
    }
    return createInstance<Scale9Sprite>(frame, capInsets);
}

bool Scale9Sprite::init() {
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Scale9Sprite::init(SpriteFrame* frame) {
    if (!init()) {
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

bool Scale9Sprite::init(SpriteFrame* frame, const Insets& capInsets) {
    if (!init()) {
        return false;
    }
    setSpriteFrame(frame, capInsets);
    return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame) {
    // The overload called below checks for null too, but defaultInsets() needs the frame before
    // that.
    if (!frame) {
        logError("nine-slice sprite: no sprite frame");
        return;
    }
    setSpriteFrame(frame, defaultInsets(*frame));
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame, const Insets& capInsets) {
    if (!frame) {
        logError("nine-slice sprite: no sprite frame");
        return;
    }
    _frame = RefPtr<SpriteFrame>(frame);
    _insets = capInsets;
    const Size& size = getContentSize();
    // An area already set is kept, so swapping frames does not resize the node; if either side is
    // not positive, both are taken from the frame.
    if (!(size.width > 0.0f) || !(size.height > 0.0f)) {
        setContentSize(frame->getOriginalSize());
    }
}

// Holds until the next setSpriteFrame(), which replaces the insets.
void Scale9Sprite::setCapInsets(const Insets& capInsets) {
    _insets = capInsets;
}

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    // The right and bottom insets are measured from the frame's size, so a frame must be set
    // first; the Insets overload has no such need.
    if (!_frame) {
        logError("nine-slice sprite: cap insets need a sprite frame");
        return;
    }
    _insets = insetsOfCentre(capInsets, *_frame);
}

Size Scale9Sprite::getOriginalSize() const {
    return _frame ? _frame->getOriginalSize() : Size();
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& transform) {
    const Size& size = getContentSize();
    if (!_frame || !(size.width > 0.0f) || !(size.height > 0.0f)) {
        return;
    }
    const Rect& rect = _frame->getRect();
    TextureDraw quad;
    quad.texture = _frame->getTexture()->getRendererTexture(renderer);
    // The source is the frame's area in the texture, while width and height come from the content
    // size, so resizing the node stretches the picture without touching the frame.
    quad.source = {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    quad.width = size.width;
    quad.height = size.height;
    quad.transform = _snap.place(renderer, toMatrix2D(transform), getAnchorPointInPoints().x,
                                 getAnchorPointInPoints().y);
    const Color3B& color = getDisplayedColor();
    quad.tint = {color.r, color.g, color.b};
    quad.opacity = static_cast<float>(getDisplayedOpacity()) / 255.0f;
    drawNineSlice(renderer, quad, _insets);
}

} // namespace engine
