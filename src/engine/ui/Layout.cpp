#include "engine/ui/Layout.h"

#include "engine/base/Create.h"
#include "engine/renderer/Renderer.h"
#include "engine/ui/RenderHelpers.h"

namespace engine::ui {

Layout* Layout::create() {
    return createInstance<Layout>();
}

bool Layout::init() {
    if (!Widget::init()) {
        return false;
    }
    setAnchorPoint(Vec2(0.0f, 0.0f));
    return true;
}

void Layout::setLayoutType(Type type) {
    _layoutType = type;
    requestDoLayout();
}

void Layout::addChild(Node* child, int localZOrder) {
    Widget::addChild(child, localZOrder);
    requestDoLayout();
}

void Layout::removeChild(Node* child, bool cleanup) {
    Widget::removeChild(child, cleanup);
    requestDoLayout();
}

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
    Widget::removeAllChildrenWithCleanup(cleanup);
    requestDoLayout();
}

void Layout::onSizeChanged() {
    requestDoLayout();
}

void Layout::forceDoLayout() {
    if (!_layoutDirty) {
        return;
    }
    _layoutDirty = false;
    if (_layoutType == Type::Vertical) {
        doVerticalLayout();
    }
}

void Layout::doVerticalLayout() {
    const Size& size = getContentSize();
    float top = size.height;
    for (Node* node : getLayoutChildren()) {
        auto* child = dynamic_cast<Widget*>(node);
        if (!child) {
            continue;
        }
        LinearLayoutParameter::Gravity gravity = LinearLayoutParameter::Gravity::None;
        Margin margin;
        if (const LinearLayoutParameter* parameter = child->getLayoutParameter()) {
            gravity = parameter->getGravity();
            margin = parameter->getMargin();
        }
        const Vec2& anchor = child->getAnchorPoint();
        const Size& childSize = child->getContentSize();
        float x = anchor.x * childSize.width;
        float y = top - (1.0f - anchor.y) * childSize.height;
        if (gravity == LinearLayoutParameter::Gravity::Right) {
            x = size.width - (1.0f - anchor.x) * childSize.width;
        } else if (gravity == LinearLayoutParameter::Gravity::CenterHorizontal) {
            x = size.width * 0.5f - (0.5f - anchor.x) * childSize.width;
        }
        x += margin.left;
        y -= margin.top;
        child->setPosition(x, y);
        top = y - anchor.y * childSize.height - margin.bottom;
    }
}

void Layout::layoutAncestors(Node* node) {
    std::vector<Layout*> chain;
    for (Node* at = node; at; at = at->getParent()) {
        if (auto* layout = dynamic_cast<Layout*>(at)) {
            chain.push_back(layout);
        }
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->forceDoLayout();
    }
}

void Layout::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) {
        return;
    }
    forceDoLayout();
    if (!_clippingEnabled) {
        Widget::visit(renderer, parentTransform);
        return;
    }
    const AffineTransform transform = parentTransform * getNodeToParentTransform();
    const Size& size = getContentSize();
    renderer.beginMask(0.0f);
    renderer.drawRect(toMatrix(transform), size.width, size.height, ColorRGBA{255, 255, 255, 255});
    renderer.endMaskStencil();
    Widget::visit(renderer, parentTransform);
    renderer.endMask();
}

void Layout::draw(Renderer& renderer, const AffineTransform& transform) {
    if (_backGroundColorType != BackGroundColorType::Solid) {
        return;
    }
    const Size& size = getContentSize();
    const unsigned alpha = unsigned{_backGroundColorOpacity} * getDisplayedOpacity() / 255u;
    if (alpha == 0 || size.width <= 0 || size.height <= 0) {
        return;
    }
    const Color3B& tint = getDisplayedColor();
    const auto channel = [](std::uint8_t value, std::uint8_t factor) {
        return static_cast<std::uint8_t>(unsigned{value} * factor / 255u);
    };
    renderer.drawRect(
        toMatrix(transform), size.width, size.height,
        ColorRGBA{channel(_backGroundColor.r, tint.r), channel(_backGroundColor.g, tint.g),
                  channel(_backGroundColor.b, tint.b), static_cast<std::uint8_t>(alpha)});
}

} // namespace engine::ui
