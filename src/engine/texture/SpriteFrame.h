#pragma once

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/renderer/RenderTypes.h"
#include "engine/texture/Texture2D.h"

namespace engine {

// A named region of a texture. The rectangle is in texture pixels with its origin at the
// top-left pixel of the region (rows counted down, as in the picture). A frame drawn as a
// nine-slice image carries its slice insets.
class SpriteFrame : public Ref {
public:
    // Null (and one error line) without a texture or with a rectangle outside it.
    static SpriteFrame* create(Texture2D* texture, const Rect& rect);
    static SpriteFrame* create(Texture2D* texture, const Rect& rect, const Insets& slice);
    bool init(Texture2D* texture, const Rect& rect);
    bool init(Texture2D* texture, const Rect& rect, const Insets& slice);

    Texture2D* getTexture() const { return _texture.get(); }
    const Rect& getRect() const { return _rect; }
    // The frame's size in points (one pixel per point).
    const Size& getOriginalSize() const { return _rect.size; }
    bool hasSlice() const { return _hasSlice; }
    // Nine-slice insets in frame pixels; zero when the frame has none.
    const Insets& getSlice() const { return _slice; }

private:
    RefPtr<Texture2D> _texture;
    Rect _rect;
    bool _hasSlice = false;
    Insets _slice;
};

} // namespace engine
