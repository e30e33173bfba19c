/*
 * Moves a node along a straight line computed from its start position, not added to the current
 * one, so rounding does not build up and position changes made by others meanwhile are
 * overwritten.
 */
#include "engine/actions/MoveActions.h"

#include "engine/2d/Node.h"
#include "engine/base/Create.h"

namespace engine {

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    return createInstance<MoveBy>(duration, delta);
}

bool MoveBy::init(float duration, const Vec2& delta) {
    _delta = delta;
    return initWithDuration(duration);
}

MoveBy* MoveBy::clone() const {
    return create(_duration, _delta);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void MoveBy::update(float t) {
    if (_target) {
        _target->setPosition(_start + _delta * t);
    }
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    return createInstance<MoveTo>(duration, position);
}

bool MoveTo::init(float duration, const Vec2& position) {
    _end = position;
    return initWithDuration(duration);
}

MoveTo* MoveTo::clone() const {
    return create(_duration, _end);
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Needs the start that MoveBy has just read: from x = 10 to 30 the offset is 20.
    _delta = _end - _start;
}

void MoveTo::update(float t) {
    if (_target) {
        // Start plus offset can miss the goal by rounding, so the end uses the goal itself.
        _target->setPosition(t >= 1.0f ? _end : _start + _delta * t);
    }
}

} // namespace engine
