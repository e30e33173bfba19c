/*
 * Moves a node's opacity evenly from the value found at the start to a fixed goal. FadeIn and
 * FadeOut only preset that goal, and override clone() so that a copy keeps its type.
 */
#include "engine/actions/FadeActions.h"

#include "engine/2d/Node.h"
#include "engine/actions/Interpolate.h"
#include "engine/base/Create.h"

namespace engine {

FadeTo* FadeTo::create(float duration, std::uint8_t opacity) {
    return createInstance<FadeTo>(duration, opacity);
}

bool FadeTo::init(float duration, std::uint8_t opacity) {
    _to = opacity;
    return initWithDuration(duration);
}

FadeTo* FadeTo::clone() const {
    return create(_duration, _to);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at each start, so a repeated fade begins from the opacity it then finds.
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (_target) {
        // From 255 to 0, t = 0.25 gives 191.25, stored as 191.
        _target->setOpacity(interpolateByte(_from, _to, t));
    }
}

FadeIn* FadeIn::create(float duration) {
    return createInstance<FadeIn>(duration);
}

FadeIn* FadeIn::clone() const {
    return create(_duration);
}

FadeOut* FadeOut::create(float duration) {
    return createInstance<FadeOut>(duration);
}

FadeOut* FadeOut::clone() const {
    return create(_duration);
}

} // namespace engine
