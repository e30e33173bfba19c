/*
 * Gives the action classes their target and their clock: starting records the target and resets
 * the progress, and step() turns frame time into a ratio for update().
 */
#include "engine/actions/Action.h"

#include "engine/base/Time.h"

#include <algorithm>

namespace engine {

void Action::startWithTarget(Node* target) {
    _target = target;
    _originalTarget = target;
}

void Action::stop() {
    _target = nullptr;
}

bool ActionInterval::initWithDuration(float duration) {
    _duration = std::max(0.0f, duration);
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0;
}

bool ActionInterval::isDone() const {
    return _elapsed + TIME_EPSILON >= _duration;
}

void ActionInterval::step(float dt) {
    _elapsed += std::max(0.0f, dt);
    // isDone() is tested first, so a zero duration gives 1 and is not divided by; 0.5 s into 2 s
    // gives 0.25.
    const double t = isDone() ? 1.0 : std::clamp(_elapsed / _duration, 0.0, 1.0);
    update(static_cast<float>(t));
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float) {
    _done = true;
    update(1.0f);
}

} // namespace engine
