/*
 * Runs several actions side by side on one target. init retains them and takes the longest
 * duration as its own; update converts progress to seconds and rescales it for each part.
 * _finished marks parts that have already had their last update and stop, so shorter ones rest
 * while longer ones go on.
 */
#include "engine/actions/Spawn.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/base/Time.h"

#include <algorithm>

namespace engine {

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    return createInstance<Spawn>(actions);
}

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
    if (actions.empty() || std::find(actions.begin(), actions.end(), nullptr) != actions.end()) {
        logError("spawn: needs at least one action and no null ones");
        return false;
    }
    float longest = 0.0f;
    for (FiniteTimeAction* action : actions) {
        action->retain();
        _actions.push_back(action);
        longest = std::max(longest, action->getDuration());
    }
    _finished.assign(_actions.size(), false);
    return initWithDuration(longest);
}

Spawn::~Spawn() {
    for (FiniteTimeAction* action : _actions) {
        action->release();
    }
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(_actions.size());
    for (const FiniteTimeAction* action : _actions) {
        copies.push_back(action->clone());
    }
    return create(copies);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Clears the marks of an earlier run, so that a restarted spawn drives all its parts again.
    _finished.assign(_actions.size(), false);
    for (FiniteTimeAction* action : _actions) {
        action->startWithTarget(target);
    }
}

void Spawn::stop() {
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        // Parts that ended by themselves were stopped in update and must not be stopped twice.
        if (!_finished[i]) {
            _actions[i]->stop();
        }
    }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    const double time = t >= 1.0f ? static_cast<double>(_duration) : t * _duration;
    for (std::size_t i = 0; i < _actions.size() && _target; ++i) {
        if (_finished[i]) {
            continue;
        }
        FiniteTimeAction* action = _actions[i];
        const double duration = action->getDuration();
        // With durations 1 and 4, t = 0.5 is second 2: the first part ends and the second gets 2 /
        // 4 = 0.5. Instant parts take this branch, which keeps a zero duration out of the
        // division.
        if (time + TIME_EPSILON >= duration) {
            // Marked before the calls below, so a stop() of the spawn made from inside them skips
            // this part.
            _finished[i] = true;
            action->update(1.0f);
            action->stop();
        } else {
            action->update(static_cast<float>(time / duration));
        }
    }
}

} // namespace engine
