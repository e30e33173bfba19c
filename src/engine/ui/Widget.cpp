/*
 * Gives nodes touch handling, press state, layout requests and clipped drawing. A touch that
 * begins inside the widget is tracked by its serial until it ends or is cancelled. Each of its
 * events goes first to the nearest widget ancestor, which may call cancelTouch(), and only then to
 * the widget's own callbacks. State that callbacks could change is checked again after the
 * ancestors have run.
 */
#include "engine/ui/Widget.h"

#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/renderer/Renderer.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RenderHelpers.h"

namespace engine::ui {

Widget* Widget::create() {
    return createInstance<Widget>();
}

Widget::Widget() = default;

Widget::~Widget() {
    // The listener's callbacks capture this widget, so the listener must be gone before the widget
    // is.
    setTouchEnabled(false);
}

bool Widget::init() {
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeOpacityEnabled(true);
    return true;
}

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == isTouchEnabled()) {
        return;
    }
    if (!enabled) {
        getEventDispatcher()->removeEventListener(_touchListener);
        _touchListener = nullptr;
        return;
    }
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(_swallowTouches);
    // The callbacks hold a plain pointer, valid only while the listener is removed no later than
    // the widget dies.
    _touchListener->onTouchBegan = [this](Touch* touch, Event* event) {
        return onTouchBegan(touch, event);
    };
    _touchListener->onTouchMoved = [this](Touch* touch, Event* event) {
        onTouchMoved(touch, event);
    };
    _touchListener->onTouchEnded = [this](Touch* touch, Event* event) {
        onTouchEnded(touch, event);
    };
    _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) {
        onTouchCancelled(touch, event);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, this);
}

void Widget::setSwallowTouches(bool swallow) {
    _swallowTouches = swallow;
    if (_touchListener) {
        _touchListener->setSwallowTouches(swallow);
    }
}

void Widget::setEnabled(bool enabled) {
    if (_enabled == enabled) {
        return;
    }
    _enabled = enabled;
    if (!enabled) {
        // Cleared directly, not by setHighlighted(), so that onPressStateChanged() runs once for
        // the whole change.
        _highlighted = false;
    }
    onPressStateChanged();
}

void Widget::setHighlighted(bool highlighted) {
    if (_highlighted == highlighted) {
        return;
    }
    _highlighted = highlighted;
    onPressStateChanged();
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    // Tested in the widget's own space, where the box starts at the origin whatever the anchor
    // point is.
    const Vec2 local = convertToNodeSpace(worldPoint);
    const Size& size = getContentSize();
    return Rect(0.0f, 0.0f, size.width, size.height).containsPoint(local);
}

bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    // Checks every clipping ancestor up to the root, so a button scrolled out of an outer list
    // cannot be pressed.
    for (Node* node = getParent(); node; node = node->getParent()) {
        auto* widget = dynamic_cast<Widget*>(node);
        if (widget && widget->isClippingEnabled() && !widget->hitTest(worldPoint)) {
            return false;
        }
    }
    return true;
}

void Widget::setLayoutParameter(LinearLayoutParameter* parameter) {
    _layoutParameter.reset(parameter);
    requestParentLayout();
}

void Widget::setContentSize(const Size& size) {
    // An unchanged size must not set off another layout pass.
    if (size == getContentSize()) {
        return;
    }
    // The size is stored before the hook and the parent are told, as both read the new value.
    Node::setContentSize(size);
    onSizeChanged();
    requestParentLayout();
}

void Widget::requestParentLayout() {
    // Only a direct parent that is a Layout is asked.
    if (auto* layout = dynamic_cast<Layout*>(getParent())) {
        layout->requestDoLayout();
    }
}

void Widget::drawPart(Node* part, Renderer& renderer, const AffineTransform& transform) const {
    if (part) {
        // A part is not a child, so the widget's opacity has to be handed to it before each visit.
        part->updateDisplayedOpacity(getDisplayedOpacity());
        part->visit(renderer, transform);
    }
}

void Widget::visitClippedToBox(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) {
        return;
    }
    const AffineTransform transform = parentTransform * getNodeToParentTransform();
    const Size& size = getContentSize();
    // The order matters: the box drawn before endMaskStencil() shapes the mask, and what
    // Node::visit() draws up to endMask() is limited to it.
    renderer.beginMask(0.0f);
    renderer.drawRect(toMatrix(transform), size.width, size.height, ColorRGBA{255, 255, 255, 255});
    renderer.endMaskStencil();
    // Takes the parent's transform, not the one computed above, which already includes this node's
    // own.
    Node::visit(renderer, parentTransform);
    renderer.endMask();
}

void Widget::cancelTouch() {
    // Serial 0 means no touch is being tracked.
    if (_touchSerial == 0 || _touchCancelled) {
        return;
    }
    const RefPtr<Widget> keep(this);
    // Set before the callback, so a nested call returns early and Canceled is sent once. The
    // serial stays, so ancestors keep receiving the moves and a drag goes on.
    _touchCancelled = true;
    setHighlighted(false);
    sendTouchEvent(TouchEventType::Canceled);
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    // Pending layouts run first, because the hit test needs current positions and sizes.
    Layout::layoutAncestors(getParent());
    const Vec2& location = touch->getLocation();
    if (!_enabled || !hitTest(location) || !isClippingParentContainsPoint(location)) {
        return false;
    }
    const RefPtr<Widget> keep(this);
    // A second finger replaces the serial; events of the first one are ignored from then on.
    _touchSerial = touch->getSerial();
    _touchCancelled = false;
    _touchBeganPosition = location;
    setHighlighted(true);
    propagateTouchEvent(TouchEventType::Began, this, touch);
    // An ancestor may have cancelled this touch during propagation; the widget then gets no Began.
    if (_touchSerial == touch->getSerial() && !_touchCancelled) {
        sendTouchEvent(TouchEventType::Began);
    }
    // Claimed even when cancelled, so that the later events still reach the ancestors through this
    // widget.
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    if (_touchSerial != touch->getSerial()) {
        return;
    }
    const RefPtr<Widget> keep(this);
    const Vec2& location = touch->getLocation();
    if (!_touchCancelled) {
        // The highlight follows the finger in and out of the visible box; its last state decides
        // between tap and cancel.
        setHighlighted(hitTest(location) && isClippingParentContainsPoint(location));
    }
    propagateTouchEvent(TouchEventType::Moved, this, touch);
    if (!_touchCancelled && _touchSerial == touch->getSerial()) {
        sendTouchEvent(TouchEventType::Moved);
    }
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    if (_touchSerial != touch->getSerial()) {
        return;
    }
    const RefPtr<Widget> keep(this);
    propagateTouchEvent(TouchEventType::Ended, this, touch);
    // Both values are read before the reset below wipes them. The reset comes before the
    // callbacks, so they see a widget that is no longer pressed.
    const bool cancelled = _touchCancelled;
    const bool tapped = _highlighted;
    _touchSerial = 0;
    _touchCancelled = false;
    setHighlighted(false);
    if (cancelled) {
        return;
    }
    if (tapped) {
        // Ended is sent before the click callback; a finger lifted outside gives Canceled and no
        // click.
        sendTouchEvent(TouchEventType::Ended);
        if (_clickCallback) {
            _clickCallback(this);
        }
    } else {
        sendTouchEvent(TouchEventType::Canceled);
    }
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    if (_touchSerial != touch->getSerial()) {
        return;
    }
    const RefPtr<Widget> keep(this);
    propagateTouchEvent(TouchEventType::Canceled, this, touch);
    const bool cancelled = _touchCancelled;
    _touchSerial = 0;
    _touchCancelled = false;
    setHighlighted(false);
    // A touch already cancelled by cancelTouch() has sent its Canceled event.
    if (!cancelled) {
        sendTouchEvent(TouchEventType::Canceled);
    }
}

void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // By default an event is passed further up, with the widget that was touched still as the
    // sender.
    propagateTouchEvent(type, sender, touch);
}

void Widget::propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!_propagateTouchEvents) {
        return;
    }
    // Plain nodes in between are skipped. The nearest widget decides whether the event climbs on,
    // so one with propagation turned off ends the chain.
    for (Node* node = getParent(); node; node = node->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(node)) {
            widget->interceptTouchEvent(type, sender, touch);
            return;
        }
    }
}

void Widget::sendTouchEvent(TouchEventType type) {
    if (_touchCallback) {
        _touchCallback(this, type);
    }
}

} // namespace engine::ui
