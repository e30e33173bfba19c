/*
 * Builds the listener kinds and keeps a touch listener's record of claimed touches. Claims are
 * held by serial instead of id, so a reused id cannot match an old claim.
 */
#include "engine/events/EventListener.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"

#include <algorithm>

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return createInstance<EventListenerTouchOneByOne>();
}

bool EventListenerTouchOneByOne::claims(std::uint64_t serial) const {
    return std::find(_claimed.begin(), _claimed.end(), serial) != _claimed.end();
}

void EventListenerTouchOneByOne::unclaim(std::uint64_t serial) {
    // Erases every copy of the serial; one that was never claimed changes nothing.
    std::erase(_claimed, serial);
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return createInstance<EventListenerKeyboard>();
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 std::function<void(EventCustom*)> callback) {
    return createInstance<EventListenerCustom>(eventName, std::move(callback));
}

bool EventListenerCustom::init(const std::string& eventName,
                               std::function<void(EventCustom*)> callback) {
    // Both are checked before anything is stored, so a refused init leaves the listener unchanged,
    // still without a callback.
    if (eventName.empty() || !callback) {
        logError("custom listener: needs an event name and a callback");
        return false;
    }
    setListenerId(eventName);
    _callback = std::move(callback);
    return true;
}

} // namespace engine
