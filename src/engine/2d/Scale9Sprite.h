#pragma once

#include "engine/2d/MotionSnap.h"
#include "engine/2d/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/texture/SpriteFrame.h"

#include <string>

namespace engine {

// A nine-slice image: a sprite frame drawn over the content size with its corners kept at
// their pixel size, the edges stretched along one axis and the centre along both (corners
// shrink in proportion only when the size is smaller than two of them). The cap insets
// default to the frame's slice, or to a third of each side when the frame has none. Colour
// and opacity as for sprites; the content size starts as the frame's size.
class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create();
    // Null when the picture cannot be loaded.
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* create(const std::string& file, const Insets& capInsets);
    // Cap insets as the centre rectangle in frame pixels (origin at the frame's top left); one
    // without area means the default insets.
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets);
    // Null (and one error line) for an unknown frame name.
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name,
                                                   const Insets& capInsets);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Insets& capInsets);

    bool init() override;
    bool init(SpriteFrame* frame);
    bool init(SpriteFrame* frame, const Insets& capInsets);

    // Takes the frame and its default insets; keeps the content size unless it was empty.
    void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(SpriteFrame* frame, const Insets& capInsets);
    SpriteFrame* getSpriteFrame() const { return _frame.get(); }
    void setCapInsets(const Insets& capInsets);
    void setCapInsets(const Rect& capInsets);
    const Insets& getCapInsets() const { return _insets; }
    // The frame's own size.
    Size getOriginalSize() const;

    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    RefPtr<SpriteFrame> _frame;
    Insets _insets;
    MotionSnap _snap;
};

} // namespace engine
