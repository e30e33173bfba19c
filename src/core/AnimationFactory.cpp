/*
 * Moves and fades a node in one Spawn, so both parts take the same duration. fadeIn and fadeOut
 * share halfStep for the distance and slide for the eased move, which also carries the optional
 * callback. Both stop the node's running actions first, since an older move would pull against the
 * new one. A null node is ignored, and its callback is then not called.
 */
#include "core/AnimationFactory.h"

#include "engine/actions/CallFunc.h"
#include "engine/actions/EaseActions.h"
#include "engine/actions/FadeActions.h"
#include "engine/actions/MoveActions.h"
#include "engine/actions/Sequence.h"
#include "engine/actions/Spawn.h"

namespace {

using engine::Vec2;

// Half the content size along the direction of movement.
Vec2 halfStep(const engine::Node& node, AnimationFactory::Direction direction) {
    // For a node of 200 by 100, MOVE_LEFT gives (-100, 0) and MOVE_DOWN gives (0, -50).
    const engine::Size& size = node.getContentSize();
    switch (direction) {
    case AnimationFactory::MOVE_RIGHT:
        return {size.width * 0.5f, 0.0f};
    case AnimationFactory::MOVE_LEFT:
        return {-size.width * 0.5f, 0.0f};
    case AnimationFactory::MOVE_DOWN:
        return {0.0f, -size.height * 0.5f};
    case AnimationFactory::MOVE_UP:
        return {0.0f, size.height * 0.5f};
    }
    return {};
}

// The eased slide to `to`, followed by the callback when there is one.
engine::FiniteTimeAction* slide(const Vec2& to, float duration, float easeRate,
                                const AnimationFactory::Callback& callback) {
    engine::ActionInterval* move =
        engine::EaseOut::create(engine::MoveTo::create(duration, to), easeRate);
    if (!callback) {
        return move;
    }
    // The callback sits behind the move in a sequence, so it runs once the move is over and
    // receives the node.
    return engine::Sequence::create({move, engine::CallFuncN::create(callback)});
}

} // namespace

AnimationFactory* AnimationFactory::getInstance() {
    static AnimationFactory instance;
    return &instance;
}

void AnimationFactory::fadeIn(engine::Node* node, const Vec2& target, float duration,
                              float easeRate, Direction direction, const Callback& callback) {
    if (!node) {
        return;
    }
    // A copy: callers pass the node's own position, which the next lines move.
    const Vec2 to = target;
    node->stopAllActions();
    enableCascadeOpacity(node);
    node->setOpacity(76);
    // The start lies against the direction: with a height of 100, MOVE_DOWN to y = 300 starts at
    // 350 and slides down to 300.
    node->setPosition(to - halfStep(*node, direction));
    node->runAction(engine::Spawn::create(
        {slide(to, duration, easeRate, callback), engine::FadeIn::create(duration)}));
}

void AnimationFactory::fadeOut(engine::Node* node, float duration, float easeRate,
                               Direction direction, const Callback& callback) {
    if (!node) {
        return;
    }
    enableCascadeOpacity(node);
    node->stopAllActions();
    // Read after the actions are stopped, so an exit that cuts an entrance short starts from where
    // the node stands at that moment, not from the entrance's target.
    const Vec2 end = node->getPosition() + halfStep(*node, direction);
    node->runAction(engine::Spawn::create(
        {slide(end, duration, easeRate, callback), engine::FadeOut::create(duration)}));
}

void AnimationFactory::enableCascadeOpacity(engine::Node* node) {
    if (!node) {
        return;
    }
    node->setCascadeOpacityEnabled(true);
    // Goes one level down only; deeper nodes keep the setting they have.
    for (engine::Node* child : node->getChildren()) {
        child->setCascadeOpacityEnabled(true);
    }
}
