#pragma once

#include "engine/ui/Layout.h"

#include <cstdint>

namespace engine::ui {

// A clipping panel that follows one finger at a time, on itself or on any widget inside it.
// It takes the phases of its own touches and those its descendants offer, keeps the serial of
// the touch it follows and hands press, move and release of that touch to the subclass. The
// subclass decides how far the finger must travel before the touch becomes a drag; from then
// on the touch of the widget under the finger is cancelled, so a button inside does not fire.
class DragContainer : public Layout {
public:
    // Finger travel, in points, after which a touch becomes a drag.
    static constexpr float CANCEL_DISTANCE = 8.0f;

    bool init() override;

    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

protected:
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    // A new touch is followed.
    virtual void handlePress(Touch* touch) = 0;
    // The followed touch moved; `sender` is the widget that claimed it.
    virtual void handleMove(Touch* touch, Widget* sender) = 0;
    // The followed touch ended or was cancelled; `dragged` tells whether it had become a drag.
    virtual void handleRelease(Touch* touch, bool dragged) = 0;

    // True once the touch is a drag. The first time `travelled` exceeds CANCEL_DISTANCE the
    // touch becomes one and the sender's own touch is cancelled.
    bool startDrag(Widget* sender, float travelled);
    bool isDragging() const { return _dragging; }

private:
    void followPress(Touch* touch);
    void followMove(Touch* touch, Widget* sender);
    void followRelease(Touch* touch);

    std::uint64_t _trackedSerial = 0;
    bool _dragging = false;
};

} // namespace engine::ui
