#pragma once

#include <memory>
#include <utility>

// A token a screen holds for callbacks that other objects keep (Facebook reads, texture loads,
// requests without an owner): a callback made by guard() does nothing once the screen, and so
// its lifeline, has gone.
class Lifeline {
public:
    template <class F> auto guard(F callback) const {
        return [alive = std::weak_ptr<const char>(_token),
                callback = std::move(callback)](auto&&... args) {
            if (!alive.expired()) {
                callback(std::forward<decltype(args)>(args)...);
            }
        };
    }

private:
    std::shared_ptr<const char> _token = std::make_shared<const char>('\0');
};
