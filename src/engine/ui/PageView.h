#pragma once

#include "engine/ui/DragContainer.h"

#include <vector>

namespace engine::ui {

// Horizontal pages side by side, one page wide view. A drag moves the pages (and, past
// CANCEL_DISTANCE sideways, cancels the touch of the widget under the finger); the
// release turns to the next or previous page when the drag went more than a quarter of the
// width or was a fling, else it slides back. Pages are placed by their bottom-left corner.
class PageView : public DragContainer {
public:
    enum class EventType { TurningPage };
    using EventCallback = std::function<void(PageView* sender, EventType type)>;

    static constexpr float SCROLL_DURATION = 0.3f;

    static PageView* create();

    void addPage(Widget* page);
    void removePage(Widget* page);
    void removeAllPages();
    const std::vector<Widget*>& getPages() const { return _pages; }
    std::size_t getPageCount() const { return _pages.size(); }

    // Slides to the page (clamped to the pages there are).
    void scrollToPage(std::size_t index);
    // Shows the page at once.
    void setCurrentPageIndex(std::size_t index);
    std::size_t getCurrentPageIndex() const { return _currentPage; }
    bool isScrolling() const { return isDragging() || _animating; }

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    // Steps the slide to a page; scheduled only while one runs.
    void update(float dt) override;

protected:
    void onSizeChanged() override;
    void handlePress(Touch* touch) override;
    void handleMove(Touch* touch, Widget* sender) override;
    void handleRelease(Touch* touch, bool dragged) override;

private:
    void placePages();
    void setAnimating(bool animating);
    std::size_t clampIndex(std::size_t index) const;

    std::vector<Widget*> _pages;
    std::size_t _currentPage = 0;
    // Horizontal shift of the current page from its resting place.
    float _offset = 0;
    float _lastTouchX = 0;
    double _pressTime = 0;
    bool _animating = false;
    float _animFrom = 0;
    float _animElapsed = 0;
    EventCallback _eventCallback;
};

} // namespace engine::ui
