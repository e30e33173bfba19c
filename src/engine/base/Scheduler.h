#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Timers and per-frame updates, keyed by an owner ("target") pointer.
//
// A timer fires every `interval` seconds (0: every frame), repeat + 1 times (REPEAT_FOREVER:
// until unscheduled), the first time after `delay` when it is positive. Time counts from the
// moment of scheduling: something scheduled between frames sees the next frame's dt, something
// scheduled during update() starts with the frame after. Callbacks may schedule and unschedule
// anything, themselves included. Updates run after the timers, by ascending priority, then in
// the order they were scheduled.
class Scheduler {
public:
    using Callback = std::function<void(float)>;

    static constexpr unsigned REPEAT_FOREVER = std::numeric_limits<unsigned>::max() - 1;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Scheduling a key that is already pending only changes its interval: the pending run stays.
    // `paused` applies when the target has nothing scheduled yet; otherwise its state is kept.
    void schedule(Callback callback, const void* target, const std::string& key, float interval,
                  unsigned repeat, float delay, bool paused);
    void schedule(Callback callback, const void* target, const std::string& key, float interval,
                  bool paused);
    void unschedule(const std::string& key, const void* target);
    // Timers and the update of the target.
    void unscheduleAllForTarget(const void* target);
    void unscheduleAll();
    bool isScheduled(const std::string& key, const void* target) const;

    void scheduleUpdate(Callback callback, const void* target, int priority, bool paused);
    void unscheduleUpdate(const void* target);
    bool isUpdateScheduled(const void* target) const;

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    void update(float dt);

    // For a loop that sleeps while nothing runs. Paused targets do not count.
    // Seconds until the earliest timer fires; 0 for one of every frame, infinity for none.
    double secondsUntilNextTimer() const;
    // Whether a per-frame update is scheduled.
    bool hasActiveUpdates() const;
    // Time that passed without frames: counted by every timer, none of them fired. The frame
    // that follows fires the ones it made due.
    void passIdleTime(double seconds);

private:
    struct Timer;
    struct TimerTarget;
    struct UpdateEntry;

    TimerTarget* timerTargetFor(const void* target) const;
    Timer* findTimer(const TimerTarget& owner, const std::string& key) const;
    void runTimer(TimerTarget& owner, Timer& timer, double dt);
    void fire(Timer& timer, double dt);
    void cancel(Timer& timer);
    void compact();
    void removeCancelled(std::vector<std::unique_ptr<Timer>>& doomedTimers,
                         std::vector<std::unique_ptr<TimerTarget>>& doomedTargets,
                         std::vector<std::unique_ptr<UpdateEntry>>& doomedUpdates);

    std::vector<std::unique_ptr<TimerTarget>> _timerTargets;
    std::unordered_map<const void*, TimerTarget*> _timerIndex;
    std::vector<std::unique_ptr<UpdateEntry>> _updates;
    std::vector<std::unique_ptr<UpdateEntry>> _pendingUpdates;
    std::unordered_map<const void*, UpdateEntry*> _updateIndex;
    std::uint64_t _pass = 0;
    bool _updating = false;
    bool _dirty = false;
};

} // namespace engine
