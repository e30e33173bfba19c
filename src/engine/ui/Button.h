#pragma once

#include "engine/2d/Label.h"
#include "engine/ui/Picture.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A button: a normal, a pressed and a disabled picture (the pressed and disabled ones fall back
// to the normal one), optionally nine-slice, with an optional bitmap-font title centred on it.
// Its size starts as the normal picture's; a size set later stretches the pictures. While
// pressed, the pictures and the title grow by the pressed scale. The button's colour tints the
// pictures, not the title. Touch enabled from the start. With clipping on, the button draws its
// pictures, title and children only inside its box, and its children take touches only there.
class Button : public Widget {
public:
    static Button* create();
    // Null when the normal picture cannot be had; an empty name leaves a picture out.
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", ImageSource source = ImageSource::File);
    bool init() override;

    // False (and the picture unchanged) when it cannot be had.
    bool loadTextureNormal(const std::string& name, ImageSource source = ImageSource::File);
    bool loadTexturePressed(const std::string& name, ImageSource source = ImageSource::File);
    bool loadTextureDisabled(const std::string& name, ImageSource source = ImageSource::File);
    bool loadTextures(const std::string& normal, const std::string& pressed,
                      const std::string& disabled, ImageSource source = ImageSource::File);

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(const Insets& insets);

    // The title needs a font before it shows; false (one error line) for a font that cannot
    // be loaded.
    bool setTitleFontName(const std::string& fntFile);
    void setTitleText(const std::string& text);
    const std::string& getTitleText() const { return _titleText; }
    void setTitleColor(const Color3B& color);
    void setTitleScale(float scale);
    // Null until a font is set.
    Label* getTitleLabel() const { return _title.get(); }

    // Extra scale while pressed: 0.1 grows the look by 10 %.
    void setPressedScale(float scale) { _pressedScale = scale; }
    float getPressedScale() const { return _pressedScale; }

    // The picture now shown: the disabled, the pressed or the normal one.
    Picture* getShownPicture() const;

    void setClippingEnabled(bool enabled) { _clippingEnabled = enabled; }
    bool isClippingEnabled() const override { return _clippingEnabled; }

    void setColor(const Color3B& color) override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    void onSizeChanged() override;
    void onPressStateChanged() override;

private:
    bool load(RefPtr<Picture>& slot, const std::string& name, ImageSource source);
    void placeParts();

    RefPtr<Picture> _normal;
    RefPtr<Picture> _pressed;
    RefPtr<Picture> _disabled;
    RefPtr<Label> _title;
    std::string _titleText;
    Color3B _titleColor;
    float _titleScale = 1.0f;
    bool _scale9 = false;
    Insets _insets;
    float _pressedScale = 0.0f;
    bool _clippingEnabled = false;
};

} // namespace engine::ui
