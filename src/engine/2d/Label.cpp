/*
 * Turns a string into positioned glyph quads and draws them one by one or through a kept picture.
 * Loading a font or changing the text or box ends in relayout, which refills the layout, content
 * size, shift and ink box and raises a generation number that outdates the picture. Drawing snaps
 * the matrix, skips labels off screen, then tries drawPicture and falls back to drawGlyphs when it
 * returns false. drawPicture fills its picture through drawGlyphs too.
 */
#include "engine/2d/Label.h"

#include "engine/2d/DrawTransform.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/font/FontCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/texture/TextureCache.h"

#include <algorithm>
#include <cmath>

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
    // Stored before the font is set, because setting the font runs the first layout with these
    // values.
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
    // Pages gather in a local list and the members change only after the last one has loaded, so a
    // failure halfway leaves font, pages and layout matching each other.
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
    // Equal text is skipped because a relayout would raise the generation and outdate the kept
    // picture.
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
    ++_layoutGeneration;

    Size box(_layout.width, _layout.height);
    _shift = Vec2();
    if (_dimensions.width > 0.0f) {
        const float factor = _alignment == TextAlign::Left     ? 0.0f
                             : _alignment == TextAlign::Center ? 0.5f
                                                               : 1.0f;
        // The free width beside the text is shared out by alignment: text 120 wide in a box of 200
        // shifts by 0, 40 or 80 for left, centre and right.
        _shift.x = (_dimensions.width - _layout.width) * factor;
        box.width = _dimensions.width;
    }
    if (_dimensions.height > 0.0f) {
        // With y up, this lifts the text to the top: 30 high in a box of 100 moves up by 70. Text
        // taller than the box gets a negative shift and runs out below it.
        _shift.y = _dimensions.height - _layout.height;
        box.height = _dimensions.height;
    }
    setContentSize(box);

    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (std::size_t i = 0; i < _layout.glyphs.size(); ++i) {
        const GlyphQuad& g = _layout.glyphs[i];
        // The first glyph seeds the bounds; starting from zero would stretch the box to the
        // origin.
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
    const Matrix2D matrix = _snap.place(renderer, toMatrix2D(transform), getAnchorPointInPoints().x,
                                        getAnchorPointInPoints().y);
    if (!renderer.isVisible(matrix * Matrix2D::translation(_ink.origin.x, _ink.origin.y),
                            _ink.size.width, _ink.size.height)) {
        return;
    }
    if (!drawPicture(renderer, matrix)) {
        drawGlyphs(renderer, matrix, static_cast<float>(getDisplayedOpacity()) / 255.0f);
    }
}

void Label::drawGlyphs(Renderer& renderer, const Matrix2D& matrix, float opacity) {
    const Color3B& color = getDisplayedColor();
    TextureDraw quad;
    quad.tint = {color.r, color.g, color.b};
    quad.opacity = opacity;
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

namespace {

// A picture larger than this many pixels is not kept.
constexpr float kMaxPicturePixels = 1024.0f * 1024.0f;

} // namespace

bool Label::drawPicture(Renderer& renderer, const Matrix2D& matrix) {
    // The ink box on the target's pixel grid, widened to whole pixels.
    const Matrix2D toPixels = renderer.targetTransform() * matrix;
    const float xs[2] = {_ink.origin.x, _ink.origin.x + _ink.size.width};
    const float ys[2] = {_ink.origin.y, _ink.origin.y + _ink.size.height};
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Bit 0 of i picks the x edge and bit 1 the y edge, which gives the four corners; under
    // rotation any of them can be the outermost.
    for (int i = 0; i < 4; ++i) {
        const float x = toPixels.a * xs[i & 1] + toPixels.c * ys[i >> 1] + toPixels.tx;
        const float y = toPixels.b * xs[i & 1] + toPixels.d * ys[i >> 1] + toPixels.ty;
        x0 = i == 0 ? x : std::min(x0, x);
        x1 = i == 0 ? x : std::max(x1, x);
        y0 = i == 0 ? y : std::min(y0, y);
        y1 = i == 0 ? y : std::max(y1, y);
    }
    // The 0.01 margin keeps rounding noise from cutting an edge: edges at exactly 10 and 20 give 9
    // and 21, so a width of 12.
    const float left = std::floor(x0 - 0.01f);
    const float top = std::floor(y0 - 0.01f);
    const float width = std::ceil(x1 + 0.01f) - left;
    const float height = std::ceil(y1 + 0.01f) - top;
    // The negated comparisons also send NaN sizes to the plain glyphs, before the casts to int
    // below.
    if (!(width * height <= kMaxPicturePixels) || !(width >= 1.0f && height >= 1.0f)) {
        return false;
    }
    // Places within 1/256 pixel count as one, so that a whole-pixel move keeps the picture.
    Matrix2D placement = toPixels;
    // For example, tx 100.3 with left 90 gives 10.3, stored as 2637/256; five whole pixels further
    // it is 105.3 with left 95, which gives the same value.
    placement.tx = std::round((toPixels.tx - left) * 256.0f) / 256.0f;
    placement.ty = std::round((toPixels.ty - top) * 256.0f) / 256.0f;
    const PictureKey key{
        &renderer, _layoutGeneration,       getDisplayedColor(),     getDisplayedOpacity(),
        placement, static_cast<int>(width), static_cast<int>(height)};
    if (!(_picture && _pictureKey == key)) {
        // Still moving or changing: a picture made now would likely be thrown away.
        if (!(_lastDraw == key)) {
            // The first draw with a new key only records it; a second one in a row gets past this
            // and builds the picture. The old picture stays, so going back to its key uses it at
            // once.
            _lastDraw = key;
            return false;
        }
        if (!_picture || _pictureKey.renderer != key.renderer || _pictureKey.width != key.width ||
            _pictureKey.height != key.height) {
            _picture = renderer.createTarget(key.width, key.height);
        }
        _pictureKey = key;
        renderer.pushTarget(_picture, Viewport());
        // A target of the same size is reused, so the former glyphs must be wiped first.
        renderer.clear({0, 0, 0, 0});
        // Target points have y up from the picture's bottom edge.
        drawGlyphs(renderer, Matrix2D{1, 0, 0, -1, 0, height} * key.placement,
                   static_cast<float>(key.opacity) / 255.0f);
        renderer.popTarget();
    }
    TextureDraw quad;
    quad.texture = _picture.get();
    quad.source = {0, 0, width, height};
    quad.width = width;
    quad.height = height;
    // Flips the picture's y-up points onto the pixel grid at its whole-pixel corner, then undoes
    // the target transform, since quads are placed in design points. Colour and opacity are
    // already in the picture, so neither is set again.
    quad.transform =
        renderer.targetTransform().inverse() * Matrix2D{1, 0, 0, -1, left, top + height};
    renderer.drawQuad(quad);
    return true;
}

} // namespace engine
