/*
 * Plays a list of actions back to back on one target. init retains the parts and records the
 * running total of their durations; update turns overall progress into seconds and walks forward
 * through the parts, finishing each one that is due. _current and _currentStarted carry the
 * position between updates, so startWithTarget must reset them before a new run.
 */
#include "engine/actions/Sequence.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/base/Time.h"

#include <algorithm>

namespace engine {

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    return createInstance<Sequence>(actions);
}

bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
    if (actions.empty() || std::find(actions.begin(), actions.end(), nullptr) != actions.end()) {
        logError("sequence: needs at least one action and no null ones");
        return false;
    }
    double end = 0.0;
    for (FiniteTimeAction* action : actions) {
        action->retain();
        _actions.push_back(action);
        end += action->getDuration();
        // Holds the second at which each part ends: durations 1 and 2 give 1 and 3.
        _ends.push_back(end);
    }
    return initWithDuration(static_cast<float>(end));
}

Sequence::~Sequence() {
    for (FiniteTimeAction* action : _actions) {
        action->release();
    }
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    copies.reserve(_actions.size());
    for (const FiniteTimeAction* action : _actions) {
        copies.push_back(action->clone());
    }
    return create(copies);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

void Sequence::stop() {
    // Only the running part needs stopping; earlier ones were stopped as they ended and later ones
    // have not begun.
    if (_current < _actions.size() && _currentStarted) {
        _actions[_current]->stop();
    }
    ActionInterval::stop();
}

void Sequence::update(float t) {
    const double time = t >= 1.0f ? static_cast<double>(_duration) : t * _duration;
    while (_current < _actions.size() && _target) {
        FiniteTimeAction* action = _actions[_current];
        if (!_currentStarted) {
            action->startWithTarget(_target);
            _currentStarted = true;
        }
        const double start = _current == 0 ? 0.0 : _ends[_current - 1];
        const double end = _ends[_current];
        // One large step can finish several parts. With ends 1 and 3, t = 0.5 is second 1.5: the
        // first part gets its final update, then the second starts and gets (1.5 - 1) / 2 = 0.25.
        // A part of zero length ends here too, before the division below.
        if (time + TIME_EPSILON >= end) {
            action->update(1.0f);
            action->stop();
            ++_current;
            _currentStarted = false;
            continue;
        }
        // A part that has only just begun (float residue at the boundary) stands at its start.
        const double into = time - start > TIME_EPSILON ? time - start : 0.0;
        action->update(static_cast<float>(std::clamp(into / (end - start), 0.0, 1.0)));
        return;
    }
}

} // namespace engine
