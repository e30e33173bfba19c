#pragma once

#include "engine/actions/Action.h"

namespace engine {

// Turns the target by an angle in degrees (clockwise when positive).
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    bool init(float duration, float deltaAngle);

    RotateBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float _delta = 0.0f;
    float _start = 0.0f;
};

// Turns the target the short way round to an angle in degrees; it ends exactly at that angle.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float angle);
    bool init(float duration, float angle);

    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float _end = 0.0f;
    float _start = 0.0f;
    float _delta = 0.0f;
};

} // namespace engine
