/*
 * Shows one of three pictures according to the enabled and pressed state, with a title drawn over
 * it. Settings such as colour, insets and title text are stored in the button as well as passed to
 * the parts, so they can be set before or after a picture or font is loaded. The loaders, size
 * changes and press changes meet in placeParts, which fits the parts to the button; which picture
 * is seen is decided at each draw.
 */
#include "engine/ui/Button.h"

#include "engine/base/Create.h"

namespace engine::ui {

Button* Button::create() {
    return createInstance<Button>();
}

Button* Button::create(const std::string& normal, const std::string& pressed,
                       const std::string& disabled, ImageSource source) {
    Button* button = create();
    return button && button->loadTextures(normal, pressed, disabled, source) ? button : nullptr;
}

bool Button::init() {
    if (!Widget::init()) {
        return false;
    }
    setTouchEnabled(true);
    return true;
}

// The new picture is loaded before the slot is touched, so a failure leaves the old one in place.
// On success it takes over the stored settings and is fitted to the button's current size.
bool Button::load(RefPtr<Picture>& slot, const std::string& name, ImageSource source) {
    Picture* picture = Picture::create();
    if (!picture || !picture->load(name, source)) {
        return false;
    }
    picture->setScale9Enabled(_scale9);
    picture->setCapInsets(_insets);
    picture->setColor(getColor());
    slot.reset(picture);
    placeParts();
    return true;
}

bool Button::loadTextureNormal(const std::string& name, ImageSource source) {
    // Noted before load fills the slot. Just the first normal picture can size the button, and a
    // size set beforehand is kept.
    const bool first = !_normal;
    if (!load(_normal, name, source)) {
        return false;
    }
    if (first && getContentSize() == Size()) {
        setContentSize(_normal->getOriginalSize());
    }
    return true;
}

bool Button::loadTexturePressed(const std::string& name, ImageSource source) {
    return load(_pressed, name, source);
}

bool Button::loadTextureDisabled(const std::string& name, ImageSource source) {
    return load(_disabled, name, source);
}

bool Button::loadTextures(const std::string& normal, const std::string& pressed,
                          const std::string& disabled, ImageSource source) {
    // Stops at the first failure; pictures loaded up to then stay in the button. A pressed or
    // disabled name that is given but fails to load also makes the result false.
    return loadTextureNormal(normal, source) &&
           (pressed.empty() || loadTexturePressed(pressed, source)) &&
           (disabled.empty() || loadTextureDisabled(disabled, source));
}

void Button::setScale9Enabled(bool enabled) {
    _scale9 = enabled;
    for (Picture* picture : {_normal.get(), _pressed.get(), _disabled.get()}) {
        if (picture) {
            picture->setScale9Enabled(enabled);
        }
    }
}

void Button::setCapInsets(const Insets& insets) {
    _insets = insets;
    for (Picture* picture : {_normal.get(), _pressed.get(), _disabled.get()}) {
        if (picture) {
            picture->setCapInsets(insets);
        }
    }
}

bool Button::setTitleFontName(const std::string& fntFile) {
    // With a label present just its font changes. Otherwise the label is created here from the
    // stored text and colour, and placeParts gives it the stored scale.
    if (_title) {
        return _title->setBMFontFilePath(fntFile);
    }
    Label* label = Label::createWithBMFont(fntFile, _titleText, TextAlign::Center);
    if (!label) {
        return false;
    }
    _title.reset(label);
    _title->setColor(_titleColor);
    placeParts();
    return true;
}

void Button::setTitleText(const std::string& text) {
    _titleText = text;
    if (_title) {
        _title->setString(text);
    }
}

void Button::setTitleColor(const Color3B& color) {
    _titleColor = color;
    if (_title) {
        _title->setColor(color);
    }
}

void Button::setTitleScale(float scale) {
    _titleScale = scale;
    placeParts();
}

// The disabled state is tested before the pressed one. The result is null while no picture fits
// the state and no normal one is loaded.
Picture* Button::getShownPicture() const {
    if (!isEnabled() && _disabled) {
        return _disabled.get();
    }
    if (isHighlighted() && _pressed) {
        return _pressed.get();
    }
    return _normal.get();
}

void Button::setColor(const Color3B& color) {
    Widget::setColor(color);
    // The hidden pictures are tinted too, so a change of state needs no recolouring.
    for (Picture* picture : {_normal.get(), _pressed.get(), _disabled.get()}) {
        if (picture) {
            picture->setColor(color);
        }
    }
}

void Button::onSizeChanged() {
    placeParts();
}

// The growth depends on the press state, so the parts are scaled again; the picture itself is
// chosen in draw.
void Button::onPressStateChanged() {
    placeParts();
}

void Button::placeParts() {
    const Size& size = getContentSize();
    const Vec2 centre(size.width * 0.5f, size.height * 0.5f);
    // A pressed scale of 0.1 gives 1.1 while pressed, and a title scaled by 2 then shows at 2.2.
    const float grow = isEnabled() && isHighlighted() ? 1.0f + _pressedScale : 1.0f;
    for (Picture* picture : {_normal.get(), _pressed.get(), _disabled.get()}) {
        if (picture) {
            picture->setContentSize(size);
            // The centred anchor makes the picture grow evenly on each side instead of from a
            // corner.
            picture->setAnchorPoint(Vec2(0.5f, 0.5f));
            picture->setPosition(centre);
            picture->setScale(grow);
        }
    }
    if (_title) {
        _title->setPosition(centre);
        _title->setScale(_titleScale * grow);
    }
}

void Button::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (_clippingEnabled) {
        visitClippedToBox(renderer, parentTransform);
    } else {
        Widget::visit(renderer, parentTransform);
    }
}

void Button::draw(Renderer& renderer, const AffineTransform& transform) {
    // The picture comes first so that the title lies on top of it.
    drawPart(getShownPicture(), renderer, transform);
    drawPart(_title.get(), renderer, transform);
}

} // namespace engine::ui
