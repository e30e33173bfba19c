#pragma once

#include "engine/actions/Action.h"

namespace engine {

class ProgressTarget;

// Moves a progress target's percentage from one value to another; the target node must
// implement ProgressTarget (other nodes are left alone).
class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);
    bool init(float duration, float fromPercentage, float toPercentage);

    ProgressFromTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    ProgressTarget* _progress = nullptr;
    float _from = 0.0f;
    float _to = 100.0f;
};

} // namespace engine
