#pragma once

#include "engine/2d/Scale9Sprite.h"

// The play screen's score bar: a nine-slice sprite whose height eases (quartic ease-out) to a
// percentage of a maximum height.
class ProgressSprite : public engine::Scale9Sprite {
public:
    static ProgressSprite* create();
    bool init() override;

    void setPercentage(float percent, float duration);
    float percentage() const { return _percentage; }
    float maxHeight() const { return _maxHeight; }
    void setMaxHeight(float height) { _maxHeight = height; }

    void update(float dt) override;

    static float easeOutQuad(float t, float b, float c, float d);
    static float easeOutBounce(float t, float b, float c, float d);
    static float easeOutQuart(float t, float b, float c, float d);

private:
    float _maxHeight = 1.0f;
    float _percentage = 0.0f;
    float _current = 0.0f;
    float _from = 0.0f;
    float _change = 0.0f;
    float _duration = 0.0f;
    float _elapsed = 0.0f;
};
