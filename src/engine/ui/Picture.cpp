/*
 * Keeps a sprite frame and turns it into one child sprite that fills the node's box. load()
 * obtains the frame from a file or an atlas, and changes of frame, size, insets or mode go through
 * rebuild(), which discards the old sprite and makes a new one from the stored state. Settings may
 * therefore come in any order, before or after the picture.
 */
#include "engine/ui/Picture.h"

#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Create.h"
#include "engine/platform/FileUtils.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"

namespace engine::ui {

namespace {

bool hasInsets(const Insets& insets) {
    return insets.left + insets.right > 0 || insets.top + insets.bottom > 0;
}

} // namespace

Picture* Picture::create() {
    return createInstance<Picture>();
}

bool Picture::init() {
    if (!Node::init()) {
        return false;
    }
    // Passes the node's colour and opacity on to the sprite, which is a child and is replaced on
    // each rebuild.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

bool Picture::load(const std::string& name, ImageSource source) {
    SpriteFrame* frame = nullptr;
    if (source == ImageSource::Frame) {
        frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    } else if (FileUtils::getInstance()->isFileExist(name)) {
        if (Texture2D* texture = TextureCache::getInstance()->addImage(name)) {
            // A file has no frame of its own, so one covering the whole texture is made.
            frame = SpriteFrame::create(
                texture, Rect(0.0f, 0.0f, static_cast<float>(texture->getPixelsWide()),
                              static_cast<float>(texture->getPixelsHigh())));
        }
    }
    if (!frame) {
        // Returning before _frame is touched keeps the previous picture on failure.
        return false;
    }
    _frame.reset(frame);
    rebuild();
    return true;
}

Size Picture::getOriginalSize() const {
    return _frame ? _frame->getOriginalSize() : Size();
}

void Picture::setScale9Enabled(bool enabled) {
    if (_scale9 != enabled) {
        _scale9 = enabled;
        rebuild();
    }
}

void Picture::setCapInsets(const Insets& insets) {
    _insets = insets;
    rebuild();
}

void Picture::setContentSize(const Size& size) {
    Node::setContentSize(size);
    rebuild();
}

void Picture::rebuild() {
    if (_sprite) {
        // Detached while _sprite still holds it, then released.
        removeChild(_sprite.get());
        _sprite.reset();
    }
    if (!_frame) {
        return;
    }
    const Size& box = getContentSize();
    if (_scale9) {
        Scale9Sprite* sprite = hasInsets(_insets)
                                   ? Scale9Sprite::createWithSpriteFrame(_frame.get(), _insets)
                                   : Scale9Sprite::createWithSpriteFrame(_frame.get());
        if (!sprite) {
            return;
        }
        sprite->setContentSize(box);
        _sprite.reset(sprite);
    } else {
        Sprite* sprite = Sprite::createWithSpriteFrame(_frame.get());
        if (!sprite) {
            return;
        }
        const Size original = _frame->getOriginalSize();
        // An original of 100 by 100 in a box of 200 by 50 gets scales 2 and 0.5; a zero side keeps
        // scale 1 instead of dividing by zero.
        sprite->setScaleX(original.width > 0 ? box.width / original.width : 1.0f);
        sprite->setScaleY(original.height > 0 ? box.height / original.height : 1.0f);
        _sprite.reset(sprite);
    }
    // With its anchor at the bottom-left corner, the sprite covers the box from the node's origin.
    _sprite->setAnchorPoint(Vec2(0.0f, 0.0f));
    _sprite->setPosition(0.0f, 0.0f);
    addChild(_sprite.get());
}

} // namespace engine::ui
