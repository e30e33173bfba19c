#include "engine/2d/Label.h"

#include "engine/2d/DrawTransform.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/font/FontCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/texture/TextureCache.h"

#include <algorithm>

namespace engine {

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text,
                               TextAlign alignment, float maxLineWidth, const Vec2& imageOffset) {
    return createInstance<Label>(fntFile, text, alignment, maxLineWidth, imageOffset);
}

bool Label::init(const std::string& fntFile, const std::string& text, TextAlign alignment,
                 float maxLineWidth, const Vec2& imageOffset) {
    if (!Node::init()) {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _text = text;
    _alignment = alignment;
    _maxLineWidth = maxLineWidth;
    return setBMFontFilePath(fntFile, imageOffset);
}

bool Label::setBMFontFilePath(const std::string& fntFile, const Vec2& imageOffset) {
    std::shared_ptr<BitmapFont> font = FontCache::getInstance()->get(fntFile);
    if (!font) {
        return false;
    }
    std::vector<RefPtr<Texture2D>> pages;
    for (std::size_t i = 0; i < font->pageFiles().size(); ++i) {
        Texture2D* page =
            TextureCache::getInstance()->addImage(font->pagePath(static_cast<int>(i)));
        if (!page) {
            log("label: " + fntFile + ": page " + std::to_string(i) + " cannot be loaded");
            return false;
        }
        pages.emplace_back(page);
    }
    _fontFile = fntFile;
    _font = std::move(font);
    _pages = std::move(pages);
    _imageOffset = imageOffset;
    relayout();
    return true;
}

void Label::setString(const std::string& text) {
    if (text != _text) {
        _text = text;
        relayout();
    }
}

void Label::setAlignment(TextAlign alignment) {
    if (alignment != _alignment) {
        _alignment = alignment;
        relayout();
    }
}

void Label::setMaxLineWidth(float width) {
    if (width != _maxLineWidth) {
        _maxLineWidth = width;
        relayout();
    }
}

void Label::setDimensions(float width, float height) {
    _dimensions = Size(std::max(0.0f, width), std::max(0.0f, height));
    relayout();
}

void Label::relayout() {
    if (!_font) {
        return;
    }
    TextLayoutOptions options;
    options.align = _alignment;
    options.maxLineWidth = _dimensions.width > 0.0f ? _dimensions.width : _maxLineWidth;
    options.offsetX = _imageOffset.x;
    options.offsetY = _imageOffset.y;
    layoutText(*_font, _text, options, _layout);

    Size box(_layout.width, _layout.height);
    _shift = Vec2();
    if (_dimensions.width > 0.0f) {
        const float factor = _alignment == TextAlign::Left     ? 0.0f
                             : _alignment == TextAlign::Center ? 0.5f
                                                               : 1.0f;
        _shift.x = (_dimensions.width - _layout.width) * factor;
        box.width = _dimensions.width;
    }
    if (_dimensions.height > 0.0f) {
        _shift.y = _dimensions.height - _layout.height;
        box.height = _dimensions.height;
    }
    setContentSize(box);

    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (std::size_t i = 0; i < _layout.glyphs.size(); ++i) {
        const GlyphQuad& g = _layout.glyphs[i];
        x0 = i == 0 ? g.x : std::min(x0, g.x);
        y0 = i == 0 ? g.y : std::min(y0, g.y);
        x1 = i == 0 ? g.x + g.width : std::max(x1, g.x + g.width);
        y1 = i == 0 ? g.y + g.height : std::max(y1, g.y + g.height);
    }
    _ink = Rect(x0 + _shift.x, y0 + _shift.y, x1 - x0, y1 - y0);
}

void Label::draw(Renderer& renderer, const AffineTransform& transform) {
    if (_layout.glyphs.empty()) {
        return;
    }
    const Matrix2D matrix = toMatrix2D(transform);
    if (!renderer.isVisible(matrix * Matrix2D::translation(_ink.origin.x, _ink.origin.y),
                            _ink.size.width, _ink.size.height)) {
        return;
    }
    const Color3B& color = getDisplayedColor();
    TextureDraw quad;
    quad.tint = {color.r, color.g, color.b};
    quad.opacity = static_cast<float>(getDisplayedOpacity()) / 255.0f;
    int page = -1;
    for (const GlyphQuad& g : _layout.glyphs) {
        if (g.page != page) {
            page = g.page;
            quad.texture =
                static_cast<std::size_t>(page) < _pages.size()
                    ? _pages[static_cast<std::size_t>(page)]->getRendererTexture(renderer)
                    : nullptr;
        }
        quad.source = g.source;
        quad.width = g.width;
        quad.height = g.height;
        quad.transform = matrix * Matrix2D::translation(g.x + _shift.x, g.y + _shift.y);
        renderer.drawQuad(quad);
    }
}

} // namespace engine
