#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

// Something that changes a node over time. The action manager steps it once per frame with the
// frame's dt; composite actions drive their parts through update(t) with t in 0..1.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual Action* clone() const = 0;

    virtual void startWithTarget(Node* target);
    // Also called when the action is removed early, possibly while its target is being
    // destroyed: it must not touch the target.
    virtual void stop();
    virtual bool isDone() const = 0;
    virtual void step(float dt) = 0;
    // t is the share of the action's time that has passed, 0..1 (1 exactly at the end).
    virtual void update(float t) = 0;

    Node* getTarget() const { return _target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Node* _target = nullptr;
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;

private:
    friend class ActionManager;
    bool _managed = false;
};

// An action of known length.
class FiniteTimeAction : public Action {
public:
    FiniteTimeAction* clone() const override = 0;
    float getDuration() const { return _duration; }

protected:
    float _duration = 0.0f;
};

// An action that spreads over its duration; the time ratio reaches 1 in the frame in which the
// duration has passed.
class ActionInterval : public FiniteTimeAction {
public:
    ActionInterval* clone() const override = 0;
    void startWithTarget(Node* target) override;
    bool isDone() const override;
    void step(float dt) override;
    double getElapsed() const { return _elapsed; }

protected:
    bool initWithDuration(float duration);

private:
    double _elapsed = 0.0;
};

// An action that happens at once, in the first step.
class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override = 0;
    void startWithTarget(Node* target) override;
    bool isDone() const override { return _done; }
    void step(float dt) override;

private:
    bool _done = false;
};

} // namespace engine
