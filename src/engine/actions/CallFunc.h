#pragma once

#include "engine/actions/Action.h"

#include <functional>

namespace engine {

// Calls a function when its turn comes.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> function);
    bool init(std::function<void()> function);

    CallFunc* clone() const override;
    void update(float t) override;

private:
    std::function<void()> _function;
};

// Calls a function with the target node when its turn comes.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> function);
    bool init(std::function<void(Node*)> function);

    CallFuncN* clone() const override;
    void update(float t) override;

private:
    std::function<void(Node*)> _function;
};

} // namespace engine
