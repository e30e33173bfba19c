/*
 * Creates sprite frames after checking that their rectangle lies inside the texture and, for
 * nine-slice frames, that the insets leave a centre. Both create overloads pass their arguments on
 * to the matching init.
 */
#include "engine/texture/SpriteFrame.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"

namespace engine {

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect) {
    return createInstance<SpriteFrame>(texture, rect);
}

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, const Insets& slice) {
    return createInstance<SpriteFrame>(texture, rect, slice);
}

bool SpriteFrame::init(Texture2D* texture, const Rect& rect) {
    if (!texture) {
        logError("sprite frame: no texture");
        return false;
    }
    // Written as negated comparisons so that NaN in the origin or size fails as well. A rectangle
    // ending exactly on the texture's edge is accepted.
    if (!(rect.origin.x >= 0.0f) || !(rect.origin.y >= 0.0f) || !(rect.size.width > 0.0f) ||
        !(rect.size.height > 0.0f) ||
        rect.getMaxX() > static_cast<float>(texture->getPixelsWide()) ||
        rect.origin.y + rect.size.height > static_cast<float>(texture->getPixelsHigh())) {
        logError("sprite frame: the rectangle is not inside the texture");
        return false;
    }
    _texture = RefPtr<Texture2D>(texture);
    _rect = rect;
    return true;
}

// The plain init runs first, so texture and rectangle are already stored when the insets are
// checked; hasSlice is set only once they pass.
bool SpriteFrame::init(Texture2D* texture, const Rect& rect, const Insets& slice) {
    if (!init(texture, rect)) {
        return false;
    }
    if (!(slice.left >= 0.0f) || !(slice.right >= 0.0f) || !(slice.top >= 0.0f) ||
        !(slice.bottom >= 0.0f) || !(slice.left + slice.right < rect.size.width) ||
        !(slice.top + slice.bottom < rect.size.height)) {
        logError("sprite frame: the slice insets leave no centre");
        return false;
    }
    _hasSlice = true;
    _slice = slice;
    return true;
}

} // namespace engine
