/*
 * Builds delays; a clone gets the same duration and its own clock, at zero.
 */
#include "engine/actions/DelayTime.h"

#include "engine/base/Create.h"

namespace engine {

DelayTime* DelayTime::create(float duration) {
    return createInstance<DelayTime>(duration);
}

DelayTime* DelayTime::clone() const {
    return create(_duration);
}

} // namespace engine
