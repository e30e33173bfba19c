#pragma once

#include "engine/2d/MotionSnap.h"
#include "engine/2d/Node.h"
#include "engine/base/RefPtr.h"
#include "engine/font/BitmapFont.h"
#include "engine/font/TextLayout.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/texture/Texture2D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Text in an AngelCode bitmap font. The content size is exactly the layout's measure: the
// widest line by advances and kerning, and lines × line height (font pixels = points); with
// dimensions set, the box is those dimensions instead (text wrapped at their width, aligned
// inside it and set from the top). "\n" breaks lines; a maximum line width wraps at spaces.
// The displayed colour multiplies the glyphs (white in the committed fonts). Anchor at the
// centre. A label that is drawn twice alike (text, font, colour, opacity and its place on the
// target's pixel grid) is drawn from then on from a picture of its glyphs kept in target pixels,
// until one of those changes; while it moves, its glyphs are drawn one by one.
class Label : public Node {
public:
    // Null when the font cannot be loaded.
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextAlign alignment = TextAlign::Left, float maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2());
    using Node::init;
    bool init(const std::string& fntFile, const std::string& text, TextAlign alignment,
              float maxLineWidth, const Vec2& imageOffset);

    // False (one error line) when the font cannot be loaded; the label keeps its old font.
    bool setBMFontFilePath(const std::string& fntFile, const Vec2& imageOffset = Vec2());
    const std::string& getBMFontFilePath() const { return _fontFile; }
    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setAlignment(TextAlign alignment);
    TextAlign getAlignment() const { return _alignment; }
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return _maxLineWidth; }
    // A fixed box; 0 for a side means "from the text". A width also wraps the text.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }

    std::size_t getStringNumLines() const { return _layout.lineWidths.size(); }
    const TextLayout& getLayout() const { return _layout; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

private:
    // What the cached picture shows: `placement` maps local points onto the picture's pixels.
    struct PictureKey {
        const Renderer* renderer = nullptr;
        std::uint64_t layout = 0;
        Color3B color;
        std::uint8_t opacity = 0;
        Matrix2D placement;
        int width = 0;
        int height = 0;
        bool operator==(const PictureKey&) const = default;
    };

    void relayout();
    void drawGlyphs(Renderer& renderer, const Matrix2D& matrix, float opacity);
    // False when the glyphs are to be drawn one by one this time.
    bool drawPicture(Renderer& renderer, const Matrix2D& matrix);

    std::string _fontFile;
    std::shared_ptr<BitmapFont> _font;
    std::vector<RefPtr<Texture2D>> _pages;
    std::string _text;
    TextAlign _alignment = TextAlign::Left;
    float _maxLineWidth = 0;
    Vec2 _imageOffset;
    Size _dimensions;
    TextLayout _layout;
    // Glyph positions shift by this inside a dimensions box.
    Vec2 _shift;
    // The box the glyphs cover, for the off-screen test.
    Rect _ink;
    // Counts relayouts, so that a picture knows the layout it shows.
    std::uint64_t _layoutGeneration = 0;
    std::shared_ptr<RendererTexture> _picture;
    PictureKey _pictureKey;
    PictureKey _lastDraw;
    MotionSnap _snap;
};

} // namespace engine
