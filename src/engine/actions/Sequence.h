#pragma once

#include "engine/actions/Action.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace engine {

// Runs its actions one after the other. Each part starts when the previous one ends, in the
// same frame, so no time is lost between parts; instant parts happen in the frame their turn
// comes.
class Sequence : public ActionInterval {
public:
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    bool init(const std::vector<FiniteTimeAction*>& actions);
    ~Sequence() override;

    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<FiniteTimeAction*> _actions;
    std::vector<double> _ends;
    std::size_t _current = 0;
    bool _currentStarted = false;
};

} // namespace engine
