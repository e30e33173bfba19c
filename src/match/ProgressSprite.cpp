/*
 * Moves the sprite's height in small steps: setPercentage notes the start, the distance and the
 * time of an ease, and update, scheduled by init, works out the height from them.
 */
#include "match/ProgressSprite.h"

#include "core/Easing.h"
#include "engine/base/Create.h"

ProgressSprite* ProgressSprite::create() {
    return engine::createInstance<ProgressSprite>();
}

bool ProgressSprite::init() {
    if (!Scale9Sprite::init()) {
        return false;
    }
    scheduleUpdate();
    return true;
}

void ProgressSprite::setPercentage(float percent, float duration) {
    _percentage = percent;
    // The ease starts from the value now shown, so a new target can replace a running one without
    // a jump: at 40 on the way to 60, a call with 80 sets _change to 40.
    _from = _current;
    _change = percent - _current;
    _duration = duration;
    _elapsed = 0.0f;
}

void ProgressSprite::update(float dt) {
    // The last step may pass the duration by part of a frame; its value is used as computed.
    if (_elapsed < _duration) {
        _elapsed += dt;
        _current = easeOutQuart(_elapsed, _from, _change, _duration);
        setContentSize({getContentSize().width, _current / 100.0f * _maxHeight});
    }
}

float ProgressSprite::easeOutQuad(float t, float b, float c, float d) {
    return easing::easeOutQuad(t, b, c, d);
}

float ProgressSprite::easeOutBounce(float t, float b, float c, float d) {
    return easing::easeOutBounce(t, b, c, d);
}

float ProgressSprite::easeOutQuart(float t, float b, float c, float d) {
    return easing::easeOutQuart(t, b, c, d);
}
