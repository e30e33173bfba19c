/*
 * Feeds an inner action a reshaped time ratio. The wrapper runs its own clock over the inner
 * duration and calls the inner update() directly, so the inner clock stays at zero.
 */
#include "engine/actions/EaseActions.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"

#include <cmath>

namespace engine {

EaseRateAction::~EaseRateAction() {
    if (_inner) {
        _inner->release();
    }
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate) {
    // The negated comparison refuses a NaN rate as well.
    if (!action || !(rate > 0.0f)) {
        logError("ease: needs an action and a positive rate");
        return false;
    }
    action->retain();
    _inner = action;
    _rate = rate;
    return initWithDuration(action->getDuration());
}

void EaseRateAction::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void EaseRateAction::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void EaseRateAction::update(float t) {
    // The curve is skipped at the end, so the inner action gets exactly 1.
    _inner->update(t >= 1.0f ? 1.0f : ease(t));
}

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    return createInstance<EaseIn>(action, rate);
}

EaseIn* EaseIn::clone() const {
    return create(_inner->clone(), _rate);
}

float EaseIn::ease(float t) const {
    // With rate 2, half the time gives 0.25 of the way.
    return std::pow(t, _rate);
}

EaseOut* EaseOut::create(ActionInterval* action, float rate) {
    return createInstance<EaseOut>(action, rate);
}

EaseOut* EaseOut::clone() const {
    return create(_inner->clone(), _rate);
}

float EaseOut::ease(float t) const {
    // With rate 2, a quarter of the time gives half the way.
    return std::pow(t, 1.0f / _rate);
}

} // namespace engine
