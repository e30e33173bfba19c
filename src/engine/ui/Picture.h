#pragma once

#include "engine/2d/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/texture/SpriteFrame.h"

#include <string>

namespace engine::ui {

// Where a widget's picture comes from: a picture file (through the texture cache) or a sprite
// frame of a loaded atlas.
enum class ImageSource { File, Frame };

// One picture of a widget, drawn over the node's content size: a plain sprite stretched to it,
// or a nine-slice sprite. Widgets own it privately and draw it from their draw().
class Picture : public Node {
public:
    static Picture* create();
    bool init() override;

    // False (and the picture unchanged) when the file or frame cannot be had.
    bool load(const std::string& name, ImageSource source);
    bool hasPicture() const { return static_cast<bool>(_frame); }
    // The picture's own size; zero without one.
    Size getOriginalSize() const;

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9; }
    // Insets with no width or height in total mean the frame's own slice.
    void setCapInsets(const Insets& insets);

    void setContentSize(const Size& size) override;
    using Node::setContentSize;

private:
    void rebuild();

    RefPtr<SpriteFrame> _frame;
    RefPtr<Node> _sprite;
    bool _scale9 = false;
    Insets _insets;
};

} // namespace engine::ui
