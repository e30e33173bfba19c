#include "ui/TouchableSprite.h"

#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/Touch.h"

TouchableSprite* TouchableSprite::create() {
    return engine::createInstance<TouchableSprite>();
}

TouchableSprite::~TouchableSprite() {
    getEventDispatcher()->removeEventListener(_touchListener);
}

bool TouchableSprite::init() {
    return engine::Sprite::init();
}

void TouchableSprite::setTexture(engine::Texture2D* texture) {
    engine::Sprite::setTexture(texture);
}

void TouchableSprite::addEvents(TouchCallback callback) {
    _touchCallback = std::move(callback);
    if (_touchListener) {
        return;
    }
    _touchListener = engine::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(false);
    _touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
        return onTouchBegan(touch, event);
    };
    _touchListener->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) {
        onTouchEnded(touch, event);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

// The touch in the sprite's own coordinates, tested against its rectangle in the parent's.
bool TouchableSprite::contains(const engine::Touch* touch) const {
    // The point and the box in the sprite's own space, so a sprite away from its parent's
    // origin, or anchored at its centre, takes taps over all of itself.
    const engine::Size& size = getContentSize();
    return engine::Rect(0.0f, 0.0f, size.width, size.height)
        .containsPoint(convertToNodeSpace(touch->getLocation()));
}

bool TouchableSprite::onTouchBegan(engine::Touch* touch, engine::Event*) {
    return contains(touch);
}

void TouchableSprite::onTouchEnded(engine::Touch* touch, engine::Event*) {
    if (contains(touch) && _touchCallback) {
        const engine::RefPtr<TouchableSprite> keep(this);
        _touchCallback(this, touch);
    }
}
