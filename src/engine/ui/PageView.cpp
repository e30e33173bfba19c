/*
 * Shows one page at a time and turns pages by drag, fling or call. All positions derive from the
 * current index and a horizontal offset that is zero at rest; press, move and slide change these
 * two and then lay the pages out again. A release picks the target page and hands it to
 * scrollToPage, which starts a slide that update() runs down to zero offset before the event is
 * sent.
 */
#include "engine/ui/PageView.h"

#include "engine/base/Create.h"
#include "engine/base/Director.h"
#include "engine/events/Touch.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// A release faster than this (points per second over the whole drag) turns the page.
constexpr float FLING_SPEED = 300.0f;

} // namespace

PageView* PageView::create() {
    return createInstance<PageView>();
}

void PageView::addPage(Widget* page) {
    if (!page || page->getParent()) {
        return;
    }
    // The child is added before the vector records it; the vector holds plain pointers and sets
    // the page order.
    addChild(page);
    _pages.push_back(page);
    placePages();
}

void PageView::removePage(Widget* page) {
    auto it = std::find(_pages.begin(), _pages.end(), page);
    if (it == _pages.end()) {
        return;
    }
    _pages.erase(it);
    removeChild(page);
    // The index may now lie past the end: with three pages and index 2, a removal leaves index 1.
    _currentPage = clampIndex(_currentPage);
    placePages();
}

void PageView::removeAllPages() {
    // Iterates over a copy because removePage erases from _pages, which would invalidate the
    // loop's iterators.
    for (Widget* page : std::vector<Widget*>(_pages)) {
        removePage(page);
    }
    _currentPage = 0;
    _offset = 0.0f;
}

std::size_t PageView::clampIndex(std::size_t index) const {
    return _pages.empty() ? 0 : std::min(index, _pages.size() - 1);
}

void PageView::placePages() {
    const float width = getContentSize().width;
    for (std::size_t i = 0; i < _pages.size(); ++i) {
        // Signed arithmetic in float, since the unsigned difference would wrap for pages left of
        // the current one. With width 400, current page 1 and offset -50, page 2 lands at 350.
        const float shift = (static_cast<float>(i) - static_cast<float>(_currentPage)) * width;
        Widget* page = _pages[i];
        const Size& size = page->getContentSize();
        const Vec2& anchor = page->getAnchorPoint();
        page->setPosition(shift + _offset + anchor.x * size.width, anchor.y * size.height);
    }
}

void PageView::onSizeChanged() {
    DragContainer::onSizeChanged();
    placePages();
}

void PageView::setCurrentPageIndex(std::size_t index) {
    setAnimating(false);
    _offset = 0.0f;
    _currentPage = clampIndex(index);
    placePages();
}

void PageView::scrollToPage(std::size_t index) {
    const std::size_t target = clampIndex(index);
    // Keep what is shown while the reference page changes to the target.
    const float width = getContentSize().width;
    // Going from page 1 to 2 at width 400 and offset -120 gives 280, exactly where page 2 already
    // stands, so nothing jumps.
    _offset += (static_cast<float>(target) - static_cast<float>(_currentPage)) * width;
    _currentPage = target;
    _animFrom = _offset;
    _animElapsed = 0.0f;
    setAnimating(_offset != 0.0f);
    placePages();
    // Already in place, so no update() will follow to report the turn.
    if (!_animating && _eventCallback) {
        _eventCallback(this, EventType::TurningPage);
    }
}

void PageView::setAnimating(bool animating) {
    _animating = animating;
    if (animating) {
        scheduleUpdate();
    } else {
        unscheduleUpdate();
    }
}

void PageView::update(float dt) {
    if (!_animating) {
        return;
    }
    _animElapsed += dt;
    const float p = std::min(1.0f, _animElapsed / SCROLL_DURATION);
    // Cubic ease-out: halfway through, an offset of 280 is down to 35. The last step sets exact
    // zero.
    _offset = p >= 1.0f ? 0.0f : _animFrom * std::pow(1.0f - p, 3.0f);
    placePages();
    if (p >= 1.0f) {
        setAnimating(false);
        if (_eventCallback) {
            // The callback may drop the last other reference to this view.
            const RefPtr<PageView> keep(this);
            _eventCallback(this, EventType::TurningPage);
        }
    }
}

void PageView::handlePress(Touch* touch) {
    setAnimating(false);
    _lastTouchX = touch->getLocation().x;
    _pressTime = Director::getInstance()->getTotalTime();
}

void PageView::handleMove(Touch* touch, Widget* sender) {
    if (_pages.empty()) {
        return;
    }
    const Vec2& location = touch->getLocation();
    // Until the drag starts, _lastTouchX keeps the press position, so the first step covers the
    // whole travel.
    if (!startDrag(sender, std::fabs(location.x - touch->getStartLocation().x))) {
        return;
    }
    float dx = location.x - _lastTouchX;
    _lastTouchX = location.x;
    // Before the first and after the last page the pages follow at half speed.
    const bool pastFirst = _currentPage == 0 && _offset + dx > 0.0f;
    const bool pastLast = _currentPage + 1 == _pages.size() && _offset + dx < 0.0f;
    if (pastFirst || pastLast) {
        dx *= 0.5f;
    }
    _offset += dx;
    placePages();
}

void PageView::handleRelease(Touch* touch, bool dragged) {
    if (!dragged) {
        return;
    }
    const float width = getContentSize().width;
    const double held = Director::getInstance()->getTotalTime() - _pressTime;
    const float distance = touch->getLocation().x - touch->getStartLocation().x;
    // Mean speed over the press; the time is at least one frame interval, so a very short press
    // cannot divide by zero.
    const float speed =
        distance /
        static_cast<float>(std::max(held, Director::getInstance()->getAnimationInterval()));
    std::size_t target = _currentPage;
    const bool turn = std::fabs(_offset) > width / 4 || std::fabs(speed) > FLING_SPEED;
    // The offset's sign gives the direction: negative means the pages moved left, towards the next
    // one.
    if (turn && _offset < 0.0f && _currentPage + 1 < _pages.size()) {
        ++target;
    } else if (turn && _offset > 0.0f && _currentPage > 0) {
        --target;
    }
    // An unchanged target slides back to rest, and TurningPage is sent then too.
    scrollToPage(target);
}

} // namespace engine::ui
