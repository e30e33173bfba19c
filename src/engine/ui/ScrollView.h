#pragma once

#include "engine/ui/DragContainer.h"

#include <deque>

namespace engine::ui {

// A vertical scroll view: a clipping box over a taller inner container that holds the
// content. The inner container is at least as large as the view; its y lies between
// (view height − inner height), the content's top edge at the view's top ("top"), and 0, its
// bottom edge at the view's bottom ("bottom").
//
// Children added to the scroll view go into the inner container, and the child look-ups and
// the list layout type are those of the inner container. A drag moves the content once the
// finger has travelled more than CANCEL_DISTANCE; from then on the touch of the widget under
// the finger is cancelled, so a button in the list does not fire. After a fling the content
// glides on and slows down (inertia); past an end it is pulled back (bounce) or stops there.
class ScrollView : public DragContainer {
public:
    enum class EventType {
        Scrolling,       // the content moved
        ScrollToTop,     // the content arrived at the top
        ScrollToBottom,  // the content arrived at the bottom
        BounceTop,       // a pull back to the top ended
        BounceBottom,    // a pull back to the bottom ended
        AutoscrollEnded, // a timed scroll ended
    };
    using EventCallback = std::function<void(ScrollView* sender, EventType type)>;

    static constexpr float BOUNCE_DURATION = 0.3f;

    static ScrollView* create();
    bool init() override;

    Layout* getInnerContainer() const { return _innerContainer; }
    // Grown to at least the view's size; the content's top edge keeps its place in the view
    // as far as the bounds allow.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const { return _innerContainer->getContentSize(); }
    // Clamped to the bounds.
    void setInnerContainerPosition(const Vec2& position);
    Vec2 getInnerContainerPosition() const { return _innerContainer->getPosition(); }
    float getMinInnerY() const;

    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { _inertiaEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return _inertiaEnabled; }
    // A thin bar at the right edge; off by default.
    void setScrollBarEnabled(bool enabled) { _scrollBarEnabled = enabled; }
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }

    void jumpToTop();
    void jumpToBottom();
    // Over `seconds`; attenuated slows down towards the end. Zero or less jumps.
    void scrollToTop(float seconds, bool attenuated);
    void scrollToBottom(float seconds, bool attenuated);
    // Stops a timed scroll, a glide or a pull back where the content is.
    void stopScroll();
    // A drag, a timed scroll, a glide or a pull back is under way.
    bool isScrolling() const;

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    void setLayoutType(Type type) override { _innerContainer->setLayoutType(type); }
    Type getLayoutType() const override { return _innerContainer->getLayoutType(); }

    // The children are those of the inner container.
    using Layout::addChild;
    void addChild(Node* child, int localZOrder) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    const std::vector<Node*>& getChildren() const { return _innerContainer->getChildren(); }
    std::size_t getChildrenCount() const { return _innerContainer->getChildrenCount(); }
    Node* getChildByName(const std::string& name) const;
    Node* getChildByTag(int tag) const;

    // Steps an automatic scroll, a bounce or the glide after a fling; scheduled only while
    // one runs, so a still list costs no frames.
    void update(float dt) override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

protected:
    void onSizeChanged() override;
    void handlePress(Touch* touch) override;
    void handleMove(Touch* touch, Widget* sender) override;
    void handleRelease(Touch* touch, bool dragged) override;

private:
    enum class Motion { None, Auto, Inertia, Bounce };
    struct Sample {
        double time;
        float y;
    };

    // Moves the content to y and reports it.
    void moveInnerTo(float y);
    float clampY(float y) const;
    bool startBounceIfOutside();
    void startAuto(float targetY, float seconds, bool attenuated, Motion motion);
    void finishMotion();
    void setMotion(Motion motion);
    void send(EventType type);

    Layout* _innerContainer = nullptr;
    bool _bounceEnabled = false;
    bool _inertiaEnabled = true;
    bool _scrollBarEnabled = false;
    EventCallback _eventCallback;

    float _lastTouchY = 0;
    std::deque<Sample> _samples;

    Motion _motion = Motion::None;
    float _velocity = 0;
    float _autoFrom = 0;
    float _autoTo = 0;
    float _autoElapsed = 0;
    float _autoDuration = 0;
    bool _autoAttenuated = false;
};

} // namespace engine::ui
