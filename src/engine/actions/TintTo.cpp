/*
 * Fades a node's colour to a given one. The colour found at the start is kept in _from, and each
 * update blends red, green and blue separately between it and _to, so nothing accumulates between
 * frames.
 */
#include "engine/actions/TintTo.h"

#include "engine/2d/Node.h"
#include "engine/actions/Interpolate.h"
#include "engine/base/Create.h"

namespace engine {

TintTo* TintTo::create(float duration, const Color3B& color) {
    return createInstance<TintTo>(duration, color);
}

bool TintTo::init(float duration, const Color3B& color) {
    _to = color;
    return initWithDuration(duration);
}

TintTo* TintTo::clone() const {
    return create(_duration, _to);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

void TintTo::update(float t) {
    if (_target) {
        _target->setColor({interpolateByte(_from.r, _to.r, t), interpolateByte(_from.g, _to.g, t),
                           interpolateByte(_from.b, _to.b, t)});
    }
}

} // namespace engine
