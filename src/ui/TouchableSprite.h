#pragma once

#include "engine/2d/Sprite.h"
#include "engine/events/EventListener.h"

#include <functional>

// A sprite that reports a completed tap on itself. Inert until the first addEvents; its
// listener does not swallow, so the same touch also reaches what lies under it.
class TouchableSprite : public engine::Sprite {
public:
    using TouchCallback = std::function<void(engine::Node* sender, engine::Touch* touch)>;

    // An empty sprite; the caller gives it its picture.
    static TouchableSprite* create();
    ~TouchableSprite() override;
    bool init() override;
    void setTexture(engine::Texture2D* texture) override;
    using engine::Sprite::setTexture;

    // Replaces the callback; the first call also registers the touch listener.
    void addEvents(TouchCallback callback);

private:
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    bool contains(const engine::Touch* touch) const;

    TouchCallback _touchCallback;
    engine::EventListenerTouchOneByOne* _touchListener = nullptr;
};
