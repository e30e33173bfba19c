#pragma once

#include "engine/events/Event.h"
#include "engine/events/EventListener.h"
#include "engine/ui/ScrollView.h"

// Mix-in of screens whose content is one vertical scroll list of resizing panels: on every
// "update_scrollview" it sizes the list to its children and stacks them again.
class AnimatedScrollviewContainer {
public:
    static constexpr const char* UPDATE_SCROLLVIEW = "update_scrollview";

    AnimatedScrollviewContainer();
    // Not virtual: the screen that inherits the mix-in destroys it.
    ~AnimatedScrollviewContainer();
    AnimatedScrollviewContainer(const AnimatedScrollviewContainer&) = delete;
    AnimatedScrollviewContainer& operator=(const AnimatedScrollviewContainer&) = delete;

    // The event carries no data and may be null.
    virtual void updateScrollview(engine::EventCustom* event);
    // Heights plus top and bottom margins of the list's widget children.
    virtual float getScrollviewHeight();
    // Stacks the widget children of `node` that have a layout parameter, top-down.
    virtual void doLayout(engine::Node* node);

    // Leaves exactly one registration for "update_scrollview" (fixed priority 1).
    void initScrollViewListener();
    void removeScrollViewListener();

protected:
    // The list node inside the scroll view; null when the children sit in the scroll view.
    engine::ui::Widget* _scrollContent;
    engine::ui::ScrollView* _scrollView;
    engine::EventListenerCustom* _scrollListener = nullptr;
};
