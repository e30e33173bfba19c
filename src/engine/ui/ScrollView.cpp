/*
 * Scrolls a tall inner container vertically inside the view by drag, glide, timed scroll or pull
 * back. One motion state says which automatic movement runs, and update() advances it; a press
 * stops it, and a release may start a pull back or a glide. Position changes from these paths go
 * through moveInnerTo(), which also reports the events. Child calls are forwarded to the inner
 * container, so the view's own child list is reached through the base class.
 */
#include "engine/ui/ScrollView.h"

#include "engine/base/Create.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"
#include "engine/renderer/Renderer.h"
#include "engine/ui/RenderHelpers.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// Glide: the speed falls by this factor per second (e^-k); below MIN_SPEED it stops.
constexpr float GLIDE_DECAY = 4.0f;
// Past an end the glide brakes much harder before it is pulled back.
constexpr float OVERSHOOT_DECAY = 30.0f;
constexpr float MIN_SPEED = 10.0f;
// A release slower than this (points per second) does not glide.
constexpr float FLING_SPEED = 50.0f;
// Moves this recent (seconds) decide the release speed.
constexpr double VELOCITY_WINDOW = 0.1;
constexpr float SCROLL_BAR_WIDTH = 4.0f;

double now() {
    return Director::getInstance()->getTotalTime();
}

} // namespace

ScrollView* ScrollView::create() {
    return createInstance<ScrollView>();
}

bool ScrollView::init() {
    if (!DragContainer::init()) {
        return false;
    }
    _innerContainer = Layout::create();
    if (!_innerContainer) {
        return false;
    }
    // Calls the base version, because this class's addChild would try to put the inner container
    // into itself.
    Layout::addChild(_innerContainer, 0);
    return true;
}

float ScrollView::getMinInnerY() const {
    // A view of 400 over content of 1000 gives -600, the y at which the content's top is showing.
    return getContentSize().height - _innerContainer->getContentSize().height;
}

float ScrollView::clampY(float y) const {
    // While the content is shorter than the view the minimum is positive; capping it at 0 keeps
    // the lower bound of std::clamp from exceeding the upper.
    return std::clamp(y, std::min(getMinInnerY(), 0.0f), 0.0f);
}

void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    const Size grown(std::max(size.width, view.width), std::max(size.height, view.height));
    // The top edge is the fixed point. With view 400 and content 1000 at y -600 the top is 400;
    // growing to 1200 moves y to -800, which is again the top. No scroll events are sent from
    // here.
    const float top = _innerContainer->getPositionY() + _innerContainer->getContentSize().height;
    _innerContainer->setContentSize(grown);
    _innerContainer->setPosition(0.0f, clampY(top - grown.height));
}

void ScrollView::setInnerContainerPosition(const Vec2& position) {
    // Only y is used; the content does not scroll sideways.
    moveInnerTo(clampY(position.y));
}

void ScrollView::onSizeChanged() {
    DragContainer::onSizeChanged();
    // Applies the size again so the content is at least as large as the new view and its position
    // lies within the new bounds.
    setInnerContainerSize(_innerContainer->getContentSize());
}

void ScrollView::addChild(Node* child, int localZOrder) {
    _innerContainer->addChild(child, localZOrder);
}

void ScrollView::removeChild(Node* child, bool cleanup) {
    _innerContainer->removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

Node* ScrollView::getChildByName(const std::string& name) const {
    return _innerContainer->getChildByName(name);
}

Node* ScrollView::getChildByTag(int tag) const {
    return _innerContainer->getChildByTag(tag);
}

void ScrollView::jumpToTop() {
    stopScroll();
    moveInnerTo(clampY(getMinInnerY()));
}

void ScrollView::jumpToBottom() {
    stopScroll();
    moveInnerTo(0.0f);
}

void ScrollView::scrollToTop(float seconds, bool attenuated) {
    startAuto(clampY(getMinInnerY()), seconds, attenuated, Motion::Auto);
}

void ScrollView::scrollToBottom(float seconds, bool attenuated) {
    startAuto(0.0f, seconds, attenuated, Motion::Auto);
}

void ScrollView::stopScroll() {
    setMotion(Motion::None);
    _velocity = 0.0f;
}

void ScrollView::setMotion(Motion motion) {
    _motion = motion;
    // Updates are scheduled exactly as long as a motion is set.
    if (motion == Motion::None) {
        unscheduleUpdate();
    } else {
        scheduleUpdate();
    }
}

bool ScrollView::isScrolling() const {
    return isDragging() || _motion != Motion::None;
}

void ScrollView::startAuto(float targetY, float seconds, bool attenuated, Motion motion) {
    stopScroll();
    // Jumps at once, which also keeps a zero duration out of the division in update(). The motion
    // is set without scheduling, just so finishMotion() sends the matching end event.
    if (seconds <= 0.0f) {
        moveInnerTo(targetY);
        _motion = motion;
        finishMotion();
        return;
    }
    setMotion(motion);
    _autoFrom = _innerContainer->getPositionY();
    _autoTo = targetY;
    _autoElapsed = 0.0f;
    _autoDuration = seconds;
    _autoAttenuated = attenuated;
}

void ScrollView::finishMotion() {
    // stopScroll() clears the motion, so its kind is saved first. Stopping before sending lets a
    // callback start a new scroll that stays running.
    const Motion ended = _motion;
    stopScroll();
    if (ended == Motion::Auto) {
        send(EventType::AutoscrollEnded);
    } else if (ended == Motion::Bounce) {
        // A pull back from -650 to -600 rises to the top position; one from 50 to 0 falls to the
        // bottom.
        send(_autoFrom < _autoTo ? EventType::BounceTop : EventType::BounceBottom);
    }
}

bool ScrollView::startBounceIfOutside() {
    const float y = _innerContainer->getPositionY();
    const float target = clampY(y);
    // Exact comparison works, since clamping returns an inside value unchanged.
    if (y == target) {
        return false;
    }
    startAuto(target, BOUNCE_DURATION, true, Motion::Bounce);
    return true;
}

void ScrollView::moveInnerTo(float y) {
    const float old = _innerContainer->getPositionY();
    if (y == old) {
        return;
    }
    _innerContainer->setPositionY(y);
    send(EventType::Scrolling);
    const float top = clampY(getMinInnerY());
    // Arrival counts only when the old position was elsewhere, so resting at an end does not
    // repeat the event. The exact match relies on callers passing the clamped bound itself.
    if (y == top && old != top) {
        send(EventType::ScrollToTop);
    }
    if (y == 0.0f && old != 0.0f) {
        send(EventType::ScrollToBottom);
    }
}

void ScrollView::send(EventType type) {
    if (_eventCallback) {
        // Keeps the view alive through a callback that releases it.
        const RefPtr<ScrollView> keep(this);
        _eventCallback(this, type);
    }
}

void ScrollView::update(float dt) {
    if (_motion == Motion::Auto || _motion == Motion::Bounce) {
        _autoElapsed += dt;
        const float p = std::min(1.0f, _autoElapsed / _autoDuration);
        // Attenuated progress is a cubic ease-out: at half the time 0.875 of the way is done.
        const float eased = _autoAttenuated ? 1.0f - std::pow(1.0f - p, 3.0f) : p;
        // The last step uses the target itself, so rounding cannot miss the end that moveInnerTo()
        // compares with.
        moveInnerTo(p >= 1.0f ? _autoTo : _autoFrom + (_autoTo - _autoFrom) * eased);
        if (p >= 1.0f) {
            finishMotion();
        }
        return;
    }
    if (_motion != Motion::Inertia) {
        return;
    }
    const float y = _innerContainer->getPositionY() + _velocity * dt;
    const float bound = clampY(y);
    if (y == bound) {
        // The exponential makes the slowdown independent of the frame rate: after one second about
        // 1.8 percent of the speed is left.
        _velocity *= std::exp(-GLIDE_DECAY * dt);
        moveInnerTo(y);
        if (std::fabs(_velocity) < MIN_SPEED) {
            stopScroll();
        }
        return;
    }
    // Without bounce the glide ends exactly on the bound.
    if (!_bounceEnabled) {
        moveInnerTo(bound);
        stopScroll();
        return;
    }
    // At 60 frames per second each frame past the end keeps about 61 percent of the speed.
    _velocity *= std::exp(-OVERSHOOT_DECAY * dt);
    moveInnerTo(y);
    // The pull back begins once the glide is slow or has gone a quarter of the view too far.
    if (std::fabs(_velocity) < FLING_SPEED || std::fabs(y - bound) > getContentSize().height / 4) {
        startBounceIfOutside();
    }
}

void ScrollView::handlePress(Touch* touch) {
    // A touch catches moving content where it is, including halfway through a pull back.
    stopScroll();
    _lastTouchY = touch->getLocation().y;
    _samples.clear();
    _samples.push_back({now(), _lastTouchY});
}

void ScrollView::handleMove(Touch* touch, Widget* sender) {
    const Vec2& location = touch->getLocation();
    // _lastTouchY stays at the press position until the drag starts, so the first step includes
    // the travel up to then.
    if (!startDrag(sender, location.distance(touch->getStartLocation()))) {
        return;
    }
    const float dy = location.y - _lastTouchY;
    _lastTouchY = location.y;
    _samples.push_back({now(), location.y});
    // Old samples go, but two are kept so a speed can still be formed.
    while (_samples.size() > 2 && _samples.front().time < now() - VELOCITY_WINDOW) {
        _samples.pop_front();
    }

    const float current = _innerContainer->getPositionY();
    float target = current + dy;
    if (target != clampY(target)) {
        if (_bounceEnabled) {
            // Pulled past an end the content follows the finger at half speed, up to a quarter
            // of the view.
            if (std::fabs(target - clampY(target)) > std::fabs(current - clampY(current))) {
                // Halved only when moving further out: at y 0 a pull of 20 gives 10, while a move
                // back towards the bounds follows the finger fully.
                target = current + dy * 0.5f;
            }
            const float limit = getContentSize().height / 4;
            target = std::clamp(target, std::min(getMinInnerY(), 0.0f) - limit, limit);
        } else {
            target = clampY(target);
        }
    }
    moveInnerTo(target);
}

void ScrollView::handleRelease(Touch*, bool dragged) {
    // The bounce check comes first and also runs without a drag, because the press may have
    // stopped a pull back outside the bounds.
    if (startBounceIfOutside() || !dragged || !_inertiaEnabled) {
        return;
    }
    const double releaseTime = now();
    // Pruned again at the release time: a finger that rested longer than the window leaves fewer
    // than two samples, and so no glide.
    while (!_samples.empty() && _samples.front().time < releaseTime - VELOCITY_WINDOW) {
        _samples.pop_front();
    }
    if (_samples.size() < 2) {
        return;
    }
    // At least one frame long, so samples with equal times cannot divide by zero.
    const double span = std::max(_samples.back().time - _samples.front().time,
                                 Director::getInstance()->getAnimationInterval());
    const float speed = static_cast<float>((_samples.back().y - _samples.front().y) / span);
    if (std::fabs(speed) > FLING_SPEED) {
        setMotion(Motion::Inertia);
        _velocity = speed;
    }
}

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    DragContainer::visit(renderer, parentTransform);
    if (!_scrollBarEnabled || !isVisible()) {
        return;
    }
    const Size& view = getContentSize();
    const float inner = _innerContainer->getContentSize().height;
    // Nothing to scroll, and the divisions below need a positive difference and height.
    if (inner <= view.height || view.height <= 0) {
        return;
    }
    // View 400 over content 1000 gives a bar of 160. At y -600 it sits at 240, touching the view's
    // top; at y 0 it sits at 0. The clamp holds it inside during overshoot.
    const float barHeight = view.height * view.height / inner;
    const float shown = -_innerContainer->getPositionY() / (inner - view.height);
    const float y = std::clamp(shown, 0.0f, 1.0f) * (view.height - barHeight);
    const AffineTransform transform =
        parentTransform * getNodeToParentTransform() *
        AffineTransform::translation(view.width - SCROLL_BAR_WIDTH, y);
    renderer.drawRect(toMatrix(transform), SCROLL_BAR_WIDTH, barHeight,
                      ColorRGBA{0, 0, 0, static_cast<std::uint8_t>(getDisplayedOpacity() / 2)});
}

} // namespace engine::ui
