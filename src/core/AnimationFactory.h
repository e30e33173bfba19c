#pragma once

#include "engine/2d/Node.h"

#include <functional>

// The standard entrance and exit of panels and labels: a slide by half the node's content
// size, eased out, together with a fade.
class AnimationFactory {
public:
    enum Direction { MOVE_RIGHT = 0, MOVE_LEFT = 1, MOVE_DOWN = 2, MOVE_UP = 3 };
    using Callback = std::function<void(engine::Node*)>;

    static AnimationFactory* getInstance();

    // Stops the node's actions, starts it at opacity 76 half a size away from `target` (on
    // the side the direction comes from) and slides it to `target` while fading in; the
    // callback runs when the slide ends.
    void fadeIn(engine::Node* node, const engine::Vec2& target, float duration, float easeRate,
                Direction direction, const Callback& callback = nullptr);
    // Slides the node half a size on from where it stands while fading out to 0; the node is
    // neither hidden nor removed. The callback runs when the slide ends.
    void fadeOut(engine::Node* node, float duration, float easeRate, Direction direction,
                 const Callback& callback = nullptr);
    // Opacity cascading on the node and its direct children.
    void enableCascadeOpacity(engine::Node* node);

private:
    AnimationFactory() = default;
};
