/*
 * Turns a node over time, either by a relative angle or to an absolute one. startWithTarget
 * captures the node's rotation, and each update computes the angle afresh from that start, so
 * rounding does not build up from frame to frame.
 */
#include "engine/actions/RotateActions.h"

#include "engine/2d/Node.h"
#include "engine/base/Create.h"

#include <cmath>

namespace engine {

RotateBy* RotateBy::create(float duration, float deltaAngle) {
    return createInstance<RotateBy>(duration, deltaAngle);
}

bool RotateBy::init(float duration, float deltaAngle) {
    _delta = deltaAngle;
    return initWithDuration(duration);
}

RotateBy* RotateBy::clone() const {
    return create(_duration, _delta);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    if (_target) {
        _target->setRotation(_start + _delta * t);
    }
}

RotateTo* RotateTo::create(float duration, float angle) {
    return createInstance<RotateTo>(duration, angle);
}

bool RotateTo::init(float duration, float angle) {
    _end = angle;
    return initWithDuration(duration);
}

RotateTo* RotateTo::clone() const {
    return create(_duration, _end);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
    // remainder brings the difference into -180..180: from 350 to 10 the raw -340 becomes +20.
    _delta = std::remainder(_end - _start, 360.0f);
}

void RotateTo::update(float t) {
    if (_target) {
        // Setting _end itself leaves 10 in that case, where start plus delta would leave 370.
        _target->setRotation(t >= 1.0f ? _end : _start + _delta * t);
    }
}

} // namespace engine
