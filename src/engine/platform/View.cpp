/*
 * Fits a design area into a frame and converts between the two. Each accepted change of frame or
 * design size ends in updateScale, which refreshes the scale and viewport that the conversions
 * read. Refused sizes leave the state as it was.
 */
#include "engine/platform/View.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"

#include <algorithm>

namespace engine {

namespace {

bool positive(const Size& size) {
    return size.width > 0.0f && size.height > 0.0f;
}

} // namespace

View* View::create(const std::string& name, const Size& frameSize) {
    return createInstance<View>(name, frameSize);
}

bool View::init(const std::string& name, const Size& frameSize) {
    if (!positive(frameSize)) {
        logError("view: the frame size must be positive");
        return false;
    }
    _name = name;
    _frameSize = frameSize;
    updateScale();
    return true;
}

void View::setFrameSize(const Size& frameSize) {
    if (!positive(frameSize)) {
        logError("view: the frame size must be positive");
        return;
    }
    _frameSize = frameSize;
    updateScale();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (!positive(Size(width, height))) {
        logError("view: the design resolution must be positive");
        return;
    }
    _designSize = Size(width, height);
    _hasDesignResolution = true;
    _policy = policy;
    updateScale();
}

void View::updateScale() {
    if (!_hasDesignResolution) {
        // The design size follows the frame until one is set, so a resize keeps the scale at 1.
        _designSize = _frameSize;
    }
    // With a 400 by 800 frame and a 200 by 200 design the ratios are 2 and 4. NoBorder takes 4,
    // giving an 800 by 800 viewport at (-200, 0); ShowAll takes 2, giving 400 by 400 at (0, 200).
    switch (_policy) {
    case ResolutionPolicy::NoBorder:
        _scale =
            std::max(_frameSize.width / _designSize.width, _frameSize.height / _designSize.height);
        break;
    case ResolutionPolicy::ShowAll:
        _scale =
            std::min(_frameSize.width / _designSize.width, _frameSize.height / _designSize.height);
        break;
    }
    const Size scaled = _designSize * _scale;
    _viewport = Rect((_frameSize.width - scaled.width) * 0.5f,
                     (_frameSize.height - scaled.height) * 0.5f, scaled.width, scaled.height);
}

Size View::getVisibleSize() const {
    // In the NoBorder case above this is min(200, 400 / 4) = 100 by 200, with the visible origin
    // at (50, 0).
    return {std::min(_designSize.width, _frameSize.width / _scale),
            std::min(_designSize.height, _frameSize.height / _scale)};
}

Vec2 View::getVisibleOrigin() const {
    const Size visible = getVisibleSize();
    return {(_designSize.width - visible.width) * 0.5f,
            (_designSize.height - visible.height) * 0.5f};
}

Vec2 View::frameToDesign(const Vec2& pixel) const {
    // Subtracting from the frame height flips y before the viewport offset and scale are undone;
    // getDesignToFrameTransform is the inverse.
    return {(pixel.x - _viewport.origin.x) / _scale,
            (_frameSize.height - pixel.y - _viewport.origin.y) / _scale};
}

AffineTransform View::getDesignToFrameTransform() const {
    return {
        _scale, 0.0f, 0.0f, -_scale, _viewport.origin.x, _frameSize.height - _viewport.origin.y};
}

} // namespace engine
