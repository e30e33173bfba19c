#pragma once

#include "engine/ui/Picture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A picture widget. Its size starts as the picture's; a size set later stretches the picture
// (nine-slice keeps the corners). The widget's colour tints the picture.
class ImageView : public Widget {
public:
    static ImageView* create();
    // Null when the picture cannot be had.
    static ImageView* create(const std::string& name, ImageSource source = ImageSource::File);
    bool init() override;

    // False (and the picture unchanged) when it cannot be had.
    bool loadTexture(const std::string& name, ImageSource source = ImageSource::File);
    void setScale9Enabled(bool enabled) { _picture->setScale9Enabled(enabled); }
    bool isScale9Enabled() const { return _picture->isScale9Enabled(); }
    void setCapInsets(const Insets& insets) { _picture->setCapInsets(insets); }
    Size getPictureSize() const { return _picture->getOriginalSize(); }

    void setColor(const Color3B& color) override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    void onSizeChanged() override { _picture->setContentSize(getContentSize()); }

private:
    RefPtr<Picture> _picture;
};

} // namespace engine::ui
