/*
 * A panel that draws a background and, in vertical mode, stacks its child widgets from the top
 * down. Changes to children, size or type just request a layout; forceDoLayout does the work
 * later, from visit or layoutAncestors, if the dirty flag is set. Several changes in a row
 * therefore cost one pass, and child positions may be out of date until then.
 */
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
    // Puts the panel's position at its bottom left corner; subclasses that call this init get the
    // same.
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
    // The remaining children have to close the gap.
    requestDoLayout();
}

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
    Widget::removeAllChildrenWithCleanup(cleanup);
    requestDoLayout();
}

void Layout::onSizeChanged() {
    requestDoLayout();
    if (_backGroundImage) {
        _backGroundImage->setContentSize(getContentSize());
    }
}

bool Layout::setBackGroundImage(const std::string& name, ImageSource source) {
    Picture* picture = Picture::create();
    if (!picture || !picture->load(name, source)) {
        return false;
    }
    // The new picture gets the stored settings and the current size before it replaces the old
    // one, which stays if loading fails.
    picture->setScale9Enabled(_backGroundImageScale9);
    picture->setCapInsets(_backGroundImageInsets);
    picture->setContentSize(getContentSize());
    _backGroundImage.reset(picture);
    return true;
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
    _backGroundImageScale9 = enabled;
    if (_backGroundImage) {
        _backGroundImage->setScale9Enabled(enabled);
    }
}

void Layout::setBackGroundImageCapInsets(const Insets& insets) {
    _backGroundImageInsets = insets;
    if (_backGroundImage) {
        _backGroundImage->setCapInsets(insets);
    }
}

void Layout::forceDoLayout() {
    if (!_layoutDirty) {
        return;
    }
    // Cleared before the children are placed, so a flag set again meanwhile survives for the next
    // call.
    _layoutDirty = false;
    if (_layoutType == Type::Vertical) {
        doVerticalLayout();
    }
}

void Layout::doVerticalLayout() {
    const Size& size = getContentSize();
    // Heights count upwards, so the stack starts at the full height and works down towards 0.
    float top = size.height;
    for (Node* node : getLayoutChildren()) {
        auto* child = dynamic_cast<Widget*>(node);
        // Nodes that are not widgets keep their position and take no room in the stack.
        if (!child) {
            continue;
        }
        LinearLayoutParameter::Gravity gravity = LinearLayoutParameter::Gravity::None;
        Margin margin;
        if (const LinearLayoutParameter* parameter = child->getLayoutParameter()) {
            gravity = parameter->getGravity();
            margin = parameter->getMargin();
        }
        top = placeListChild(*child, top, size.width, gravity, margin);
    }
}

// Places one child below top and returns where the next one starts. A 100 by 40 child with a
// centred anchor, top 200 and margins of 10 above and 5 below gets y = 200 - 20 - 10 = 170, and
// 170 - 20 - 5 = 145 is returned.
float Layout::placeListChild(Widget& child, float top, float width,
                             LinearLayoutParameter::Gravity gravity, const Margin& margin) {
    const Vec2& anchor = child.getAnchorPoint();
    const Size& childSize = child.getContentSize();
    float x = anchor.x * childSize.width;
    float y = top - (1.0f - anchor.y) * childSize.height;
    // In a width of 300, that child gets x = 250 for Right, 150 for CenterHorizontal and 50
    // otherwise, before the left margin is added.
    if (gravity == LinearLayoutParameter::Gravity::Right) {
        x = width - (1.0f - anchor.x) * childSize.width;
    } else if (gravity == LinearLayoutParameter::Gravity::CenterHorizontal) {
        x = width * 0.5f - (0.5f - anchor.x) * childSize.width;
    }
    x += margin.left;
    y -= margin.top;
    child.setPosition(x, y);
    return y - anchor.y * childSize.height - margin.bottom;
}

void Layout::layoutAncestors(Node* node) {
    std::vector<Layout*> chain;
    for (Node* at = node; at; at = at->getParent()) {
        if (auto* layout = dynamic_cast<Layout*>(at)) {
            chain.push_back(layout);
        }
    }
    // The chain was gathered from the node outwards, so walking it backwards settles an outer
    // layout before those inside it. A null node gives an empty chain and nothing happens.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)->forceDoLayout();
    }
}

void Layout::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) {
        return;
    }
    // Done before drawing so that children appear at their new places. A hidden panel returns
    // earlier and stays dirty until it is shown or laid out through layoutAncestors.
    forceDoLayout();
    if (_clippingEnabled) {
        visitClippedToBox(renderer, parentTransform);
    } else {
        Widget::visit(renderer, parentTransform);
    }
}

namespace {

std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
    // Treats 255 as one and rounds down: 128 with 255 stays 128, 128 with 128 gives 64. The result
    // fits a byte for any input.
    return static_cast<std::uint8_t>(unsigned{a} * b / 255u);
}

Color3B multiply(const Color3B& a, const Color3B& b) {
    return {multiply(a.r, b.r), multiply(a.g, b.g), multiply(a.b, b.b)};
}

} // namespace

void Layout::draw(Renderer& renderer, const AffineTransform& transform) {
    const Size& size = getContentSize();
    const Color3B& tint = getDisplayedColor();
    const std::uint8_t alpha = multiply(_backGroundColorOpacity, getDisplayedOpacity());
    // An invisible or empty fill is skipped, which saves a draw call.
    if (_backGroundColorType == BackGroundColorType::Solid && alpha > 0 && size.width > 0 &&
        size.height > 0) {
        const Color3B fill = multiply(_backGroundColor, tint);
        renderer.drawRect(toMatrix(transform), size.width, size.height,
                          ColorRGBA{fill.r, fill.g, fill.b, alpha});
    }
    if (_backGroundImage) {
        // Set at each draw because the displayed colour can change between frames. The image is
        // drawn after the fill and so covers it.
        _backGroundImage->setColor(multiply(_backGroundImageColor, tint));
        drawPart(_backGroundImage.get(), renderer, transform);
    }
}

} // namespace engine::ui
