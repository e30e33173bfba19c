#pragma once

#include "platform/net/PostToMain.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace interop {

// The test thread's stand-in for the engine's main-thread queue: the clients post into it and
// the test pumps it.
class MainQueue {
public:
    platform::PostToMain poster() {
        return [this](std::function<void()> task) {
            post(std::move(task));
        };
    }

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(_mutex);
            _tasks.push_back(std::move(task));
        }
        _wake.notify_one();
    }

    // Runs posted closures until the condition holds; false when the guard time runs out first.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds guard = std::chrono::seconds(15)) {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(_mutex);
                if (!_wake.wait_until(lock, deadline, [this] { return !_tasks.empty(); })) {
                    break;
                }
                task = std::move(_tasks.front());
                _tasks.pop_front();
            }
            task();
        }
        // Not under the lock: the condition may run the queue itself.
        return done();
    }

    // Runs what is posted during the given time.
    void runFor(std::chrono::milliseconds time) {
        runUntil([] { return false; }, time);
    }

    // Drops what is still queued (the closures are destroyed on this thread).
    ~MainQueue() {
        std::lock_guard lock(_mutex);
        _tasks.clear();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
};

} // namespace interop
