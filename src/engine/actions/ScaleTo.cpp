/*
 * Moves a node's two scale factors from the values read in startWithTarget to the given ones. Each
 * axis is interpolated on its own, so they may grow and shrink at once.
 */
#include "engine/actions/ScaleTo.h"

#include "engine/2d/Node.h"
#include "engine/base/Create.h"

namespace engine {

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return createInstance<ScaleTo>(duration, scaleX, scaleY);
}

bool ScaleTo::init(float duration, float scaleX, float scaleY) {
    _endX = scaleX;
    _endY = scaleY;
    return initWithDuration(duration);
}

ScaleTo* ScaleTo::clone() const {
    return create(_duration, _endX, _endY);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!_target) {
        return;
    }
    // The end factors are written directly, since start + (end - start) can miss end by a float
    // rounding error.
    if (t >= 1.0f) {
        _target->setScaleX(_endX);
        _target->setScaleY(_endY);
        return;
    }
    _target->setScaleX(_startX + (_endX - _startX) * t);
    _target->setScaleY(_startY + (_endY - _startY) * t);
}

} // namespace engine
