#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/ProgressTarget.h"
#include "engine/base/RefPtr.h"

namespace engine {

// Reveals part of a sprite by a percentage (0..100). Radial: the revealed part grows
// clockwise from 12 o'clock around the centre. The sprite (retained, not a child) gives the
// picture, its colour and opacity; the timer's displayed colour and opacity multiply them.
// Content size = the sprite's; anchor at the centre. ProgressFromTo drives the percentage.
class ProgressTimer : public Node, public ProgressTarget {
public:
    enum class Type { RADIAL };

    static ProgressTimer* create(Sprite* sprite);
    using Node::init;
    bool init(Sprite* sprite);

    void setType(Type type) { _type = type; }
    Type getType() const { return _type; }
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite.get(); }
    // Clamped to 0..100.
    void setPercentage(float percentage) override;
    float getPercentage() const override { return _percentage; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    RefPtr<Sprite> _sprite;
    Type _type = Type::RADIAL;
    float _percentage = 0.0f;
};

} // namespace engine
