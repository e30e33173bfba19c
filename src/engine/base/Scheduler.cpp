/*
 * Runs keyed timers and per-frame callbacks from update. Timers hang on a per-target record,
 * updates stand in one list sorted by priority, and each kind has an index by target. Removal only
 * marks objects; compact erases them before and after a pass, so callbacks can cancel anything
 * while the lists are walked. Objects are stamped with the pass number when created, which keeps
 * those made by a callback out of the running pass.
 */
#include "engine/base/Scheduler.h"

#include "engine/base/Time.h"

#include <algorithm>
#include <iterator>

namespace engine {

struct Scheduler::Timer {
    std::string key;
    Callback callback;
    double interval = 0.0;
    double delay = 0.0;
    unsigned repeat = 0;
    double elapsed = 0.0;
    unsigned executed = 0;
    bool useDelay = false;
    bool cancelled = false;
    // The value of _pass when the timer was made; update skips a timer whose stamp equals the
    // running pass.
    std::uint64_t pass = 0;

    // repeat counts the firings after the first: with repeat 2, the third call makes executed 3,
    // which exceeds 2 and ends the timer.
    bool exhausted() const { return repeat != REPEAT_FOREVER && executed > repeat; }
};

// Groups a target's timers so that pausing them is one flag. A removed record leaves _timerIndex
// but can stay in _timerTargets until compact, so a newer record for the same target may exist
// beside it.
struct Scheduler::TimerTarget {
    const void* target = nullptr;
    bool paused = false;
    bool removed = false;
    std::vector<std::unique_ptr<Timer>> timers;
};

struct Scheduler::UpdateEntry {
    const void* target = nullptr;
    Callback callback;
    int priority = 0;
    bool paused = false;
    bool removed = false;
    std::uint64_t pass = 0;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

Scheduler::TimerTarget* Scheduler::timerTargetFor(const void* target) const {
    auto it = _timerIndex.find(target);
    return it == _timerIndex.end() ? nullptr : it->second;
}

Scheduler::Timer* Scheduler::findTimer(const TimerTarget& owner, const std::string& key) const {
    for (const auto& timer : owner.timers) {
        // Cancelled timers linger until compact; skipping them lets the same key be scheduled anew
        // in the meantime.
        if (!timer->cancelled && timer->key == key) {
            return timer.get();
        }
    }
    return nullptr;
}

void Scheduler::schedule(Callback callback, const void* target, const std::string& key,
                         float interval, unsigned repeat, float delay, bool paused) {
    if (!callback || !target) {
        return;
    }
    TimerTarget* owner = timerTargetFor(target);
    if (!owner) {
        auto created = std::make_unique<TimerTarget>();
        created->target = target;
        created->paused = paused;
        owner = created.get();
        _timerTargets.push_back(std::move(created));
        _timerIndex.emplace(target, owner);
    }
    if (Timer* existing = findTimer(*owner, key)) {
        // The elapsed time stays, so a shorter interval can fall due at once: with 0.8 s counted,
        // a change from 1 to 0.5 fires in the next update.
        existing->interval = std::max(0.0f, interval);
        return;
    }
    auto timer = std::make_unique<Timer>();
    timer->key = key;
    timer->callback = std::move(callback);
    // With 0.0f as its first argument, std::max returns 0 for a NaN as well as for a negative
    // interval.
    timer->interval = std::max(0.0f, interval);
    timer->delay = std::max(0.0f, delay);
    timer->repeat = repeat;
    timer->useDelay = delay > 0.0f;
    timer->pass = _pass;
    owner->timers.push_back(std::move(timer));
}

void Scheduler::schedule(Callback callback, const void* target, const std::string& key,
                         float interval, bool paused) {
    schedule(std::move(callback), target, key, interval, REPEAT_FOREVER, 0.0f, paused);
}

void Scheduler::cancel(Timer& timer) {
    timer.cancelled = true;
    _dirty = true;
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    if (TimerTarget* owner = timerTargetFor(target)) {
        if (Timer* timer = findTimer(*owner, key)) {
            cancel(*timer);
        }
    }
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    if (TimerTarget* owner = timerTargetFor(target)) {
        for (auto& timer : owner->timers) {
            timer->cancelled = true;
        }
        // Out of the index at once, so scheduling for this target from now on builds a fresh
        // record rather than reviving this one.
        owner->removed = true;
        _timerIndex.erase(target);
        _dirty = true;
    }
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() {
    for (auto& owner : _timerTargets) {
        owner->removed = true;
        for (auto& timer : owner->timers) {
            timer->cancelled = true;
        }
    }
    _timerIndex.clear();
    for (auto& entry : _updates) {
        entry->removed = true;
    }
    for (auto& entry : _pendingUpdates) {
        entry->removed = true;
    }
    _updateIndex.clear();
    _dirty = true;
    // During update, raw pointers to these objects are still in use on the stack, so the erasing
    // is left to the compact that ends the pass.
    if (!_updating) {
        compact();
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    const TimerTarget* owner = timerTargetFor(target);
    return owner && findTimer(*owner, key);
}

void Scheduler::scheduleUpdate(Callback callback, const void* target, int priority, bool paused) {
    if (!callback || !target) {
        return;
    }
    if (auto it = _updateIndex.find(target); it != _updateIndex.end()) {
        if (it->second->priority == priority) {
            return;
        }
        // A new priority means a new entry at another place in the list; it takes over the pause
        // state, whatever the caller passed.
        paused = it->second->paused;
        unscheduleUpdate(target);
    }
    auto entry = std::make_unique<UpdateEntry>();
    entry->target = target;
    entry->callback = std::move(callback);
    entry->priority = priority;
    entry->paused = paused;
    entry->pass = _pass;
    _updateIndex[target] = entry.get();
    // Inserting while update() walks the list would shift it; new entries join before the
    // next pass.
    _pendingUpdates.push_back(std::move(entry));
}

void Scheduler::unscheduleUpdate(const void* target) {
    auto it = _updateIndex.find(target);
    if (it == _updateIndex.end()) {
        return;
    }
    it->second->removed = true;
    _updateIndex.erase(it);
    _dirty = true;
}

bool Scheduler::isUpdateScheduled(const void* target) const {
    return _updateIndex.count(target) != 0;
}

void Scheduler::pauseTarget(const void* target) {
    if (TimerTarget* owner = timerTargetFor(target)) {
        owner->paused = true;
    }
    if (auto it = _updateIndex.find(target); it != _updateIndex.end()) {
        it->second->paused = true;
    }
}

void Scheduler::resumeTarget(const void* target) {
    if (TimerTarget* owner = timerTargetFor(target)) {
        owner->paused = false;
    }
    if (auto it = _updateIndex.find(target); it != _updateIndex.end()) {
        it->second->paused = false;
    }
}

bool Scheduler::isTargetPaused(const void* target) const {
    if (const TimerTarget* owner = timerTargetFor(target)) {
        return owner->paused;
    }
    auto it = _updateIndex.find(target);
    return it != _updateIndex.end() && it->second->paused;
}

void Scheduler::fire(Timer& timer, double dt) {
    ++timer.executed;
    timer.callback(static_cast<float>(dt));
}

// Adds dt and fires as often as the time allows, giving each callback the delay or interval rather
// than dt. With interval 1 and dt 2.5 it fires twice, elapsed going from 2.5 to 1.5 to 0.5, and
// carries 0.5 over.
void Scheduler::runTimer(TimerTarget& owner, Timer& timer, double dt) {
    // Checked after each callback, which may have cancelled this timer or paused or removed its
    // target; the timer object itself lives on until compact.
    auto stopped = [&] {
        return timer.cancelled || owner.paused || owner.removed;
    };
    timer.elapsed += dt;
    if (timer.useDelay) {
        if (timer.elapsed + TIME_EPSILON < timer.delay) {
            return;
        }
        // The overshoot counts towards the first interval: delay 0.5 and dt 0.6 leave 0.1, enough
        // for two more firings at interval 0.05.
        timer.elapsed -= timer.delay;
        timer.useDelay = false;
        fire(timer, timer.delay);
        if (stopped()) {
            return;
        }
        if (timer.exhausted()) {
            cancel(timer);
            return;
        }
        if (timer.interval <= 0.0) {
            return;
        }
    }
    // An interval of 0 takes the whole elapsed time as its step, so the loop fires once and hands
    // over all of it, idle time included. The step is fixed here: an interval altered by the
    // callback counts from the next pass.
    const double interval = timer.interval > 0.0 ? timer.interval : timer.elapsed;
    while (timer.elapsed + TIME_EPSILON >= interval) {
        timer.elapsed -= interval;
        fire(timer, interval);
        if (stopped()) {
            return;
        }
        if (timer.exhausted()) {
            cancel(timer);
            return;
        }
        // Within the margin the time is used up. Without this stop, an interval shorter than
        // TIME_EPSILON would fire again with nothing left to count.
        if (timer.interval <= 0.0 || timer.elapsed <= TIME_EPSILON) {
            return;
        }
    }
}

void Scheduler::update(float dt) {
    // Brings in updates scheduled since the last pass before the number goes up, so they run in
    // this one.
    compact();
    const double step = std::max(0.0f, dt);
    ++_pass;
    _updating = true;
    // Indexes, not iterators: callbacks may append targets and timers.
    for (std::size_t i = 0; i < _timerTargets.size(); ++i) {
        TimerTarget* owner = _timerTargets[i].get();
        for (std::size_t j = 0; j < owner->timers.size() && !owner->paused && !owner->removed;
             ++j) {
            Timer* timer = owner->timers[j].get();
            if (!timer->cancelled && timer->pass != _pass) {
                runTimer(*owner, *timer, step);
            }
        }
    }
    for (std::size_t i = 0; i < _updates.size(); ++i) {
        UpdateEntry* entry = _updates[i].get();
        if (!entry->removed && !entry->paused && entry->pass != _pass) {
            entry->callback(static_cast<float>(step));
        }
    }
    _updating = false;
    compact();
}

double Scheduler::secondsUntilNextTimer() const {
    double earliest = std::numeric_limits<double>::infinity();
    for (const auto& owner : _timerTargets) {
        if (owner->paused || owner->removed) {
            continue;
        }
        for (const auto& timer : owner->timers) {
            if (timer->cancelled) {
                continue;
            }
            // Due time less what has been counted: interval 1 with 0.25 elapsed gives 0.75. An
            // overdue timer gives 0, not a negative wait.
            const double due = timer->useDelay ? timer->delay : timer->interval;
            earliest = std::min(earliest, std::max(0.0, due - timer->elapsed));
        }
    }
    return earliest;
}

bool Scheduler::hasActiveUpdates() const {
    auto active = [](const auto& entry) {
        return !entry->removed && !entry->paused;
    };
    // Fresh updates wait in _pendingUpdates until the next compact, so both lists have to be
    // asked.
    return std::any_of(_updates.begin(), _updates.end(), active) ||
           std::any_of(_pendingUpdates.begin(), _pendingUpdates.end(), active);
}

void Scheduler::passIdleTime(double seconds) {
    // Written as a negation so that NaN is turned away too; it would otherwise stick in elapsed.
    if (!(seconds > 0.0)) {
        return;
    }
    for (auto& owner : _timerTargets) {
        if (owner->paused || owner->removed) {
            continue;
        }
        for (auto& timer : owner->timers) {
            if (!timer->cancelled) {
                timer->elapsed += seconds;
            }
        }
    }
}

void Scheduler::compact() {
    if (!_dirty && _pendingUpdates.empty()) {
        return;
    }
    // Destroying a callback may release its captures and re-enter the scheduler, so the
    // doomed objects are destroyed only after the lists are consistent again.
    std::vector<std::unique_ptr<Timer>> doomedTimers;
    std::vector<std::unique_ptr<TimerTarget>> doomedTargets;
    std::vector<std::unique_ptr<UpdateEntry>> doomedUpdates;
    if (_dirty) {
        removeCancelled(doomedTimers, doomedTargets, doomedUpdates);
    }
    for (auto& entry : _pendingUpdates) {
        if (entry->removed) {
            doomedUpdates.push_back(std::move(entry));
            continue;
        }
        // upper_bound places the entry behind those of equal priority: among 0, 0, 5 a new 0 goes
        // in before the 5.
        auto at = std::upper_bound(
            _updates.begin(), _updates.end(), entry->priority,
            [](int priority, const auto& other) { return priority < other->priority; });
        _updates.insert(at, std::move(entry));
    }
    _pendingUpdates.clear();
}

void Scheduler::removeCancelled(std::vector<std::unique_ptr<Timer>>& doomedTimers,
                                std::vector<std::unique_ptr<TimerTarget>>& doomedTargets,
                                std::vector<std::unique_ptr<UpdateEntry>>& doomedUpdates) {
    // Cleared before the caller destroys anything, so that a callback dying there can set it
    // again.
    _dirty = false;
    for (auto& owner : _timerTargets) {
        auto& timers = owner->timers;
        auto keep = std::stable_partition(timers.begin(), timers.end(),
                                          [](const auto& timer) { return !timer->cancelled; });
        std::move(keep, timers.end(), std::back_inserter(doomedTimers));
        timers.erase(keep, timers.end());
        // A record already marked removed must not touch the index: its target may be mapped to a
        // newer record by now, which the erase would cut off.
        if (timers.empty() && !owner->removed) {
            owner->removed = true;
            _timerIndex.erase(owner->target);
        }
    }
    auto liveTargets = std::stable_partition(_timerTargets.begin(), _timerTargets.end(),
                                             [](const auto& owner) { return !owner->removed; });
    std::move(liveTargets, _timerTargets.end(), std::back_inserter(doomedTargets));
    _timerTargets.erase(liveTargets, _timerTargets.end());

    auto liveUpdates = std::stable_partition(_updates.begin(), _updates.end(),
                                             [](const auto& entry) { return !entry->removed; });
    std::move(liveUpdates, _updates.end(), std::back_inserter(doomedUpdates));
    _updates.erase(liveUpdates, _updates.end());
}

} // namespace engine
