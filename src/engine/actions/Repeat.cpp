/*
 * Runs an inner action over and over, a fixed number of times or without end. Repeat works from
 * the ratio: it turns t back into seconds, finishes the runs that time covers and then updates the
 * current one. RepeatForever steps the inner action's own clock instead and carries surplus time
 * into the next run. Both hold a reference on the inner action and restart it between runs.
 */
#include "engine/actions/Repeat.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/base/Time.h"

#include <algorithm>
#include <cmath>

namespace engine {

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    return createInstance<Repeat>(action, times);
}

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
    if (!action || times == 0) {
        logError("repeat: needs an action and at least one run");
        return false;
    }
    action->retain();
    _inner = action;
    _times = times;
    return initWithDuration(action->getDuration() * static_cast<float>(times));
}

Repeat::~Repeat() {
    if (_inner) {
        _inner->release();
    }
}

Repeat* Repeat::clone() const {
    return create(_inner->clone(), _times);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _completed = 0;
    _inner->startWithTarget(target);
}

void Repeat::stop() {
    // Once the last run is complete, update() has already stopped the inner action.
    if (_completed < _times) {
        _inner->stop();
    }
    ActionInterval::stop();
}

void Repeat::update(float t) {
    const double each = _inner->getDuration();
    unsigned reached = 0;
    // Runs without length are counted only here, so they all happen at the end.
    if (t >= 1.0f) {
        reached = _times;
    } else if (each > TIME_EPSILON) {
        // With three runs of 0.5 s, t = 0.8 is 1.2 s, so two are complete. The epsilon still
        // counts a boundary that rounding leaves just short.
        const double runs = std::floor((t * _duration + TIME_EPSILON) / each);
        reached = static_cast<unsigned>(std::min(runs, static_cast<double>(_times)));
    }
    // A long frame can cover several runs; each gets its final update before the next starts.
    while (_completed < reached && _target) {
        _inner->update(1.0f);
        _inner->stop();
        ++_completed;
        if (_completed < _times) {
            _inner->startWithTarget(_target);
        }
    }
    if (_completed < _times && each > TIME_EPSILON && _target) {
        // In the same example 0.2 s lie beyond two runs, which makes the inner ratio 0.4.
        const double into = t * _duration - _completed * each;
        const double local = into > TIME_EPSILON ? into / each : 0.0;
        _inner->update(static_cast<float>(std::clamp(local, 0.0, 1.0)));
    }
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
    return createInstance<RepeatForever>(action);
}

bool RepeatForever::init(ActionInterval* action) {
    if (!action) {
        logError("repeat forever: needs an action");
        return false;
    }
    action->retain();
    _inner = action;
    return true;
}

RepeatForever::~RepeatForever() {
    if (_inner) {
        _inner->release();
    }
}

RepeatForever* RepeatForever::clone() const {
    return create(_inner->clone());
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    _inner->step(dt);
    // The target is null when the inner step has stopped this action, and there is nothing to
    // restart on.
    if (!_inner->isDone() || !_target) {
        return;
    }
    const double each = _inner->getDuration();
    // Float residue at the boundary is no overshoot: the next run starts at its beginning.
    double overshoot = _inner->getElapsed() - each;
    if (overshoot <= TIME_EPSILON) {
        overshoot = 0.0;
    }
    _inner->stop();
    _inner->startWithTarget(_target);
    // A run without length waits for the next frame instead of looping in this one.
    if (each > TIME_EPSILON) {
        // Whole runs that the frame skipped are dropped: 1.3 s over with runs of 0.5 s puts the
        // next one 0.3 s in.
        _inner->step(static_cast<float>(std::fmod(overshoot, each)));
    }
}

} // namespace engine
