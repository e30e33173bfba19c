#pragma once

#include "engine/ui/Picture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A panel: a widget that holds other widgets, with an optional background colour, optional
// clipping of its children to its box, and an optional vertical list placement of them.
//
// The list placement stacks the widget children top-down from the top edge, in child order:
// each child's anchor, content size, gravity and margins decide where it goes (a child
// without layout parameter counts with gravity none and no margins); other nodes are left
// where they are. It runs before the panel is drawn or hit-tested after anything that
// changes it (children added or removed, a size or a layout parameter changed), or at once
// with forceDoLayout().
class Layout : public Widget {
public:
    enum class Type { Absolute, Vertical };
    enum class BackGroundColorType { None, Solid };

    static Layout* create();
    bool init() override;

    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }

    void setBackGroundColorType(BackGroundColorType type) { _backGroundColorType = type; }
    BackGroundColorType getBackGroundColorType() const { return _backGroundColorType; }
    void setBackGroundColor(const Color3B& color) { _backGroundColor = color; }
    const Color3B& getBackGroundColor() const { return _backGroundColor; }
    void setBackGroundColorOpacity(std::uint8_t opacity) { _backGroundColorOpacity = opacity; }
    std::uint8_t getBackGroundColorOpacity() const { return _backGroundColorOpacity; }

    // A picture stretched over the box, drawn over the background colour and tinted by both
    // the image colour and the panel's colour. False (and no change) when it cannot be had.
    bool setBackGroundImage(const std::string& name, ImageSource source = ImageSource::File);
    void removeBackGroundImage() { _backGroundImage.reset(); }
    bool hasBackGroundImage() const { return static_cast<bool>(_backGroundImage); }
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backGroundImageScale9; }
    void setBackGroundImageCapInsets(const Insets& insets);
    void setBackGroundImageColor(const Color3B& color) { _backGroundImageColor = color; }
    const Color3B& getBackGroundImageColor() const { return _backGroundImageColor; }

    void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }
    bool isClippingEnabled() const override { return _clippingEnabled; }

    // Marks the list placement as due.
    void requestDoLayout() { _layoutDirty = true; }
    bool isLayoutDirty() const { return _layoutDirty; }
    // Places the children now when the placement is due.
    void forceDoLayout();

    using Node::addChild;
    void addChild(Node* child, int localZOrder) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

    // Runs the due placements of this node's layout ancestors, outermost first, so that its
    // position is current.
    static void layoutAncestors(Node* node);
    // Places one child of a vertical list in a parent `width` wide, its top edge `top` less its
    // top margin below the parent's origin, by its gravity (none or left, right, centred) and
    // left margin. Returns the running top for the next child.
    static float placeListChild(Widget& child, float top, float width,
                                LinearLayoutParameter::Gravity gravity, const Margin& margin);

protected:
    void onSizeChanged() override;
    // The children the list placement stacks.
    virtual const std::vector<Node*>& getLayoutChildren() const { return Node::getChildren(); }

private:
    void doVerticalLayout();

    Type _layoutType = Type::Absolute;
    BackGroundColorType _backGroundColorType = BackGroundColorType::None;
    Color3B _backGroundColor;
    std::uint8_t _backGroundColorOpacity = 255;
    RefPtr<Picture> _backGroundImage;
    bool _backGroundImageScale9 = false;
    Insets _backGroundImageInsets;
    Color3B _backGroundImageColor;
    bool _clippingEnabled = false;
    bool _layoutDirty = true;
};

} // namespace engine::ui
