/*
 * Runs a stored function from update(), which ActionInstant::step() reaches after marking the
 * action done. Empty functions are refused in init(), so update() calls without testing.
 */
#include "engine/actions/CallFunc.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> function) {
    return createInstance<CallFunc>(std::move(function));
}

bool CallFunc::init(std::function<void()> function) {
    if (!function) {
        logError("call back: needs a function");
        return false;
    }
    _function = std::move(function);
    return true;
}

// The function object is copied: captured values are duplicated, captured pointers still lead to
// the same objects.
CallFunc* CallFunc::clone() const {
    return create(_function);
}

void CallFunc::update(float) {
    _function();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> function) {
    return createInstance<CallFuncN>(std::move(function));
}

bool CallFuncN::init(std::function<void(Node*)> function) {
    if (!function) {
        logError("call back: needs a function");
        return false;
    }
    _function = std::move(function);
    return true;
}

CallFuncN* CallFuncN::clone() const {
    return create(_function);
}

void CallFuncN::update(float) {
    // After stop() the target is null, and no call is made.
    if (_target) {
        _function(_target);
    }
}

} // namespace engine
