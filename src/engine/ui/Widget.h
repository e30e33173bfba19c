#pragma once

#include "engine/2d/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/ui/LayoutParameter.h"

#include <cstdint>
#include <functional>

namespace engine {
class Event;
class EventListenerTouchOneByOne;
} // namespace engine

namespace engine::ui {

// The base of every UI widget: a node that can take touches. Opacity cascades to the children;
// colour does not (a widget's colour tints its own look).
//
// A touch-enabled widget claims a touch that begins inside its own box and inside the box of
// every clipping ancestor, while it is enabled and in the running scene. The touch's phases go
// to the touch callback (began, moved, ended or cancelled); a touch that ends away from the
// widget, or that an ancestor scroll view took over, ends as cancelled. Each phase is also
// offered to the ancestor widgets (interceptTouchEvent), so a scroll view under a button sees
// the drags that start on the button.
class Widget : public Node {
public:
    enum class TouchEventType { Began, Moved, Ended, Canceled };
    using TouchCallback = std::function<void(Widget* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Widget* sender)>;

    static Widget* create();
    Widget();
    ~Widget() override;
    bool init() override;

    // Touch input; off by default. Swallowing (the default) keeps a claimed touch from the
    // listeners behind this widget.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchListener != nullptr; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return _swallowTouches; }
    // Whether phases are offered to the ancestor widgets; on by default.
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }

    // A disabled widget takes no touches and shows its disabled look.
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    // Pressed look: on while a claimed touch is over the widget.
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }

    void addTouchEventListener(TouchCallback callback) { _touchCallback = std::move(callback); }
    // Called after the ended phase of a completed tap.
    void addClickEventListener(ClickCallback callback) { _clickCallback = std::move(callback); }

    // Whether a design-space point lies inside this widget's box.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // Whether the point lies inside every clipping ancestor's box.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;
    virtual bool isClippingEnabled() const { return false; }

    // Placement in a list layout; null places the widget with gravity none and no margins.
    void setLayoutParameter(LinearLayoutParameter* parameter);
    LinearLayoutParameter* getLayoutParameter() const { return _layoutParameter.get(); }

    // Ends the current touch for this widget at once with a cancelled phase; its later phases
    // still reach the ancestors. Nothing happens without a touch in progress.
    void cancelTouch();
    bool isTouchInProgress() const { return _touchSerial != 0; }
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }

    void setContentSize(const Size& size) override;
    using Node::setContentSize;

    // Called with the phases of touches claimed by descendants (`sender`).
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);

protected:
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // The look follows the enabled and highlighted states.
    virtual void onPressStateChanged() {}
    virtual void onSizeChanged() {}
    // Offers a phase to the nearest ancestor widget.
    void propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    // Asks the parent, when it is a layout, to place its children again.
    void requestParentLayout();
    // Draws a node the widget owns privately (not a child) in the widget's space, with the
    // widget's displayed opacity.
    void drawPart(Node* part, Renderer& renderer, const AffineTransform& transform) const;
    // Visits the widget with everything it draws, children included, cut to its box.
    void visitClippedToBox(Renderer& renderer, const AffineTransform& parentTransform);

private:
    void sendTouchEvent(TouchEventType type);

    EventListenerTouchOneByOne* _touchListener = nullptr;
    bool _swallowTouches = true;
    bool _propagateTouchEvents = true;
    bool _enabled = true;
    bool _highlighted = false;
    bool _touchCancelled = false;
    std::uint64_t _touchSerial = 0;
    Vec2 _touchBeganPosition;
    TouchCallback _touchCallback;
    ClickCallback _clickCallback;
    RefPtr<LinearLayoutParameter> _layoutParameter;
};

} // namespace engine::ui
