#pragma once

#include "engine/actions/Action.h"

namespace engine {

// Runs an inner action on a bent time curve; the curve is a power of the time ratio.
class EaseRateAction : public ActionInterval {
public:
    ~EaseRateAction() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    ActionInterval* getInnerAction() const { return _inner; }
    float getRate() const { return _rate; }

protected:
    bool initWithAction(ActionInterval* action, float rate);
    virtual float ease(float t) const = 0;

    ActionInterval* _inner = nullptr;
    float _rate = 1.0f;
};

// Starts slowly: t^rate.
class EaseIn : public EaseRateAction {
public:
    static EaseIn* create(ActionInterval* action, float rate);
    bool init(ActionInterval* action, float rate) { return initWithAction(action, rate); }
    EaseIn* clone() const override;

protected:
    float ease(float t) const override;
};

// Ends slowly: t^(1/rate).
class EaseOut : public EaseRateAction {
public:
    static EaseOut* create(ActionInterval* action, float rate);
    bool init(ActionInterval* action, float rate) { return initWithAction(action, rate); }
    EaseOut* clone() const override;

protected:
    float ease(float t) const override;
};

} // namespace engine
