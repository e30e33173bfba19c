/*
 * Keeps a vertical scroll list as tall as its content and restacks it whenever "update_scrollview"
 * is raised. The screen fills in _scrollView, and _scrollContent if it uses a separate list node;
 * until _scrollView is set the event is ignored. updateScrollview() measures through
 * getScrollviewHeight(), resizes the container and then lets doLayout() place the children, in
 * that order because placement starts from the new size.
 */
#include "ui/AnimatedScrollviewContainer.h"

#include "engine/base/Director.h"

#include <algorithm>
#include <vector>

using engine::ui::LinearLayoutParameter;
using engine::ui::ScrollView;
using engine::ui::Widget;

namespace {

// A scroll view hands out the children of its inner container.
std::vector<engine::Node*> childrenOf(engine::Node* node) {
    if (auto* scrollView = dynamic_cast<ScrollView*>(node)) {
        return scrollView->getChildren();
    }
    return node->getChildren();
}

} // namespace

AnimatedScrollviewContainer::AnimatedScrollviewContainer() {
    initScrollViewListener();
    // Neither pointer has an initializer in the class, so both must be nulled here before an event
    // can reach updateScrollview().
    _scrollContent = nullptr;
    _scrollView = nullptr;
}

AnimatedScrollviewContainer::~AnimatedScrollviewContainer() {
    // The listener captures `this`, so it must be unregistered before the object goes away.
    removeScrollViewListener();
}

void AnimatedScrollviewContainer::initScrollViewListener() {
    removeScrollViewListener();
    _scrollListener = engine::EventListenerCustom::create(
        UPDATE_SCROLLVIEW, [this](engine::EventCustom* event) { updateScrollview(event); });
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
        _scrollListener, 1);
}

void AnimatedScrollviewContainer::removeScrollViewListener() {
    if (_scrollListener) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_scrollListener);
        _scrollListener = nullptr;
    }
}

float AnimatedScrollviewContainer::getScrollviewHeight() {
    engine::Node* list = _scrollContent ? static_cast<engine::Node*>(_scrollContent) : _scrollView;
    if (!list) {
        return 0.0f;
    }
    float height = 0.0f;
    for (engine::Node* node : childrenOf(list)) {
        auto* child = dynamic_cast<Widget*>(node);
        if (!child) {
            continue;
        }
        // A widget without a linear layout parameter still counts with its own height, just
        // without margins.
        if (const LinearLayoutParameter* parameter = child->getLayoutParameter()) {
            height += parameter->getMargin().top + parameter->getMargin().bottom;
        }
        height += child->getContentSize().height;
    }
    return height;
}

void AnimatedScrollviewContainer::updateScrollview(engine::EventCustom*) {
    if (!_scrollView) {
        return;
    }
    const engine::Size& view = _scrollView->getContentSize();
    // The list is never shorter than the visible area. Three panels of 80 with margins of 10 above
    // and below need 300: in a view 480 high the result is 480, in one 250 high it is 300 and the
    // list scrolls.
    const float height = std::max(getScrollviewHeight(), view.height);
    const engine::Size size(view.width, height);
    _scrollView->setInnerContainerSize(size);
    if (_scrollContent) {
        _scrollContent->setContentSize(size);
        doLayout(_scrollContent);
        // A list node with the vertical list type stacks its children from its top edge
        // again before it is next drawn or touched.
        if (auto* layout = dynamic_cast<engine::ui::Layout*>(_scrollContent)) {
            layout->requestDoLayout();
        }
    } else {
        doLayout(_scrollView);
        _scrollView->getInnerContainer()->requestDoLayout();
    }
}

void AnimatedScrollviewContainer::doLayout(engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    float top = (1.0f - node->getAnchorPoint().y) * size.height;
    for (engine::Node* entry : childrenOf(node)) {
        auto* child = dynamic_cast<Widget*>(entry);
        const LinearLayoutParameter* parameter = child ? child->getLayoutParameter() : nullptr;
        if (!parameter) {
            continue;
        }
        // `top` is a running cursor: each call places one child and returns where the next one
        // starts, so child order is the order on screen.
        top = engine::ui::Layout::placeListChild(*child, top, size.width, parameter->getGravity(),
                                                 parameter->getMargin());
    }
}
