/*
 * Follows a touch by its serial, whether the panel claimed it or a widget inside did, and passes
 * its phases to the subclass handlers. Both routes end in followPress, followMove and
 * followRelease, which share _trackedSerial and _dragging. A subclass calls startDrag from its
 * move handling to turn the touch into a drag.
 */
#include "engine/ui/DragContainer.h"

#include "engine/events/Touch.h"

namespace engine::ui {

bool DragContainer::init() {
    if (!Layout::init()) {
        return false;
    }
    setClippingEnabled(true);
    setTouchEnabled(true);
    return true;
}

bool DragContainer::onTouchBegan(Touch* touch, Event* event) {
    // A touch already followed through a descendant is not claimed a second time.
    if (_trackedSerial == touch->getSerial() || !Layout::onTouchBegan(touch, event)) {
        return false;
    }
    followPress(touch);
    return true;
}

void DragContainer::onTouchMoved(Touch* touch, Event* event) {
    // Handlers may release the panel, so this reference keeps it alive until the method ends.
    const RefPtr<DragContainer> keep(this);
    Layout::onTouchMoved(touch, event);
    followMove(touch, this);
}

void DragContainer::onTouchEnded(Touch* touch, Event* event) {
    const RefPtr<DragContainer> keep(this);
    Layout::onTouchEnded(touch, event);
    followRelease(touch);
}

void DragContainer::onTouchCancelled(Touch* touch, Event* event) {
    const RefPtr<DragContainer> keep(this);
    Layout::onTouchCancelled(touch, event);
    followRelease(touch);
}

void DragContainer::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    const RefPtr<DragContainer> keep(this);
    switch (type) {
    case TouchEventType::Began:
        followPress(touch);
        break;
    case TouchEventType::Moved:
        followMove(touch, sender);
        break;
    case TouchEventType::Ended:
    case TouchEventType::Canceled:
        followRelease(touch);
        break;
    }
    // Passed on after the panel's own handling, so containers further out can follow the touch
    // too.
    propagateTouchEvent(type, sender, touch);
}

bool DragContainer::startDrag(Widget* sender, float travelled) {
    if (!_dragging) {
        // A travel of exactly 8 is not yet a drag, 8.5 is. Once dragging, the result stays true
        // even if the finger comes back.
        if (travelled <= CANCEL_DISTANCE) {
            return false;
        }
        _dragging = true;
        if (sender != this) {
            sender->cancelTouch();
        }
    }
    return true;
}

void DragContainer::followPress(Touch* touch) {
    _trackedSerial = touch->getSerial();
    _dragging = false;
    handlePress(touch);
}

void DragContainer::followMove(Touch* touch, Widget* sender) {
    if (_trackedSerial == touch->getSerial()) {
        handleMove(touch, sender);
    }
}

void DragContainer::followRelease(Touch* touch) {
    if (_trackedSerial != touch->getSerial()) {
        return;
    }
    _trackedSerial = 0;
    const bool dragged = _dragging;
    // Reset before the handler runs, so isDragging() is already false there and the outcome
    // travels in the argument.
    _dragging = false;
    handleRelease(touch, dragged);
}

} // namespace engine::ui
