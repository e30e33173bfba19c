#pragma once

#include "engine/2d/Label.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A bitmap-font text widget; its size is the text's measure. The widget's colour tints the
// glyphs.
class TextBMFont : public Widget {
public:
    static TextBMFont* create();
    // Null when the font cannot be loaded.
    static TextBMFont* create(const std::string& text, const std::string& fntFile);
    bool init() override;

    // False (one error line) when the font cannot be loaded.
    bool setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return _fntFile; }
    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setAlignment(TextAlign alignment);
    TextAlign getAlignment() const { return _alignment; }
    // Null until a font is set.
    Label* getLabel() const { return _label.get(); }

    void setColor(const Color3B& color) override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    void fit();

    RefPtr<Label> _label;
    std::string _fntFile;
    std::string _text;
    TextAlign _alignment = TextAlign::Left;
};

} // namespace engine::ui
