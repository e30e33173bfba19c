#pragma once

#include "engine/actions/Action.h"

#include <initializer_list>
#include <vector>

namespace engine {

// Runs its actions at the same time; it lasts as long as the longest one.
class Spawn : public ActionInterval {
public:
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    ~Spawn() override;

    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<FiniteTimeAction*> _actions;
    std::vector<bool> _finished;
};

} // namespace engine
