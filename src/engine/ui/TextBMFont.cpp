/*
 * Displays bitmap-font text through a privately held label and takes its size from it. The label
 * is made when the first font loads; text, alignment and colour set earlier are stored and handed
 * to it then. Later changes go to the label, followed by fit() where they can alter the size.
 */
#include "engine/ui/TextBMFont.h"

#include "engine/base/Create.h"

namespace engine::ui {

TextBMFont* TextBMFont::create() {
    return createInstance<TextBMFont>();
}

TextBMFont* TextBMFont::create(const std::string& text, const std::string& fntFile) {
    TextBMFont* widget = create();
    // The font is loaded before the text is set, so a failure gives null.
    if (!widget || !widget->setFntFile(fntFile)) {
        return nullptr;
    }
    widget->setString(text);
    return widget;
}

bool TextBMFont::init() {
    return Widget::init();
}

bool TextBMFont::setFntFile(const std::string& fntFile) {
    if (_label) {
        if (!_label->setBMFontFilePath(fntFile)) {
            return false;
        }
    } else {
        Label* label = Label::createWithBMFont(fntFile, _text, _alignment);
        if (!label) {
            return false;
        }
        _label.reset(label);
        _label->setAnchorPoint(Vec2(0.0f, 0.0f));
        _label->setColor(getColor());
    }
    // Reached only after a successful load, so a failed call keeps the old name.
    _fntFile = fntFile;
    fit();
    return true;
}

void TextBMFont::setString(const std::string& text) {
    _text = text;
    if (_label) {
        _label->setString(text);
        fit();
    }
}

void TextBMFont::setAlignment(TextAlign alignment) {
    _alignment = alignment;
    if (_label) {
        _label->setAlignment(alignment);
        fit();
    }
}

void TextBMFont::fit() {
    // Needs a label; callers check or create it first.
    setContentSize(_label->getContentSize());
}

void TextBMFont::setColor(const Color3B& color) {
    Widget::setColor(color);
    if (_label) {
        // Set directly, as the label is drawn by drawPart() and not added as a child.
        _label->setColor(color);
    }
}

void TextBMFont::draw(Renderer& renderer, const AffineTransform& transform) {
    drawPart(_label.get(), renderer, transform);
}

} // namespace engine::ui
