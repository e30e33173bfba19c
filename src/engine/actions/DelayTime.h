/*
 * Fills time without touching the target: the clock inherited from ActionInterval runs while
 * update() does nothing.
 */
#pragma once

#include "engine/actions/Action.h"

namespace engine {

// Waits; used inside sequences.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    bool init(float duration) { return initWithDuration(duration); }

    DelayTime* clone() const override;
    void update(float) override {}
};

} // namespace engine
