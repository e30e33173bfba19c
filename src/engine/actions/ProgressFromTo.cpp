/*
 * Drives a percentage between two given values. The target's ProgressTarget side is looked up once
 * per start and kept for update().
 */
#include "engine/actions/ProgressFromTo.h"

#include "engine/2d/Node.h"
#include "engine/actions/ProgressTarget.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"

namespace engine {

ProgressFromTo* ProgressFromTo::create(float duration, float fromPercentage, float toPercentage) {
    return createInstance<ProgressFromTo>(duration, fromPercentage, toPercentage);
}

bool ProgressFromTo::init(float duration, float fromPercentage, float toPercentage) {
    _from = fromPercentage;
    _to = toPercentage;
    return initWithDuration(duration);
}

ProgressFromTo* ProgressFromTo::clone() const {
    return create(_duration, _from, _to);
}

void ProgressFromTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Null when the node does not implement the interface; the action then still runs its full
    // time but changes nothing.
    _progress = dynamic_cast<ProgressTarget*>(target);
    if (!_progress) {
        logError("progress from-to: the target node has no percentage");
    }
}

void ProgressFromTo::update(float t) {
    if (_target && _progress) {
        // From 20 to 80, t = 0.5 gives 50; the end sets the goal without rounding.
        _progress->setPercentage(t >= 1.0f ? _to : _from + (_to - _from) * t);
    }
}

} // namespace engine
