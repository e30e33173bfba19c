#pragma once

#include "engine/base/Ref.h"
#include "engine/math/AffineTransform.h"
#include "engine/math/Rect.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"

#include <string>

namespace engine {

// How the design area is fitted into the frame.
enum class ResolutionPolicy {
    // Uniform scale by the larger of frame/design per axis; the overflow is cropped.
    NoBorder,
    // Uniform scale by the smaller of frame/design per axis; the whole design area shows,
    // centred, with bands beside it.
    ShowAll,
};

// The display: the frame (window or headless framebuffer) in pixels and the design resolution
// the game lays itself out in. Without a design resolution, design = frame at scale 1.
class View : public Ref {
public:
    static constexpr Size DEFAULT_FRAME_SIZE{480.0f, 854.0f};

    static View* create(const std::string& name, const Size& frameSize = DEFAULT_FRAME_SIZE);
    bool init(const std::string& name, const Size& frameSize);

    const std::string& getName() const { return _name; }
    // Sizes must be positive; others are refused.
    void setFrameSize(const Size& frameSize);
    const Size& getFrameSize() const { return _frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    const Size& getDesignResolutionSize() const { return _designSize; }
    ResolutionPolicy getResolutionPolicy() const { return _policy; }

    // Frame pixels per design point.
    float getScale() const { return _scale; }
    // The whole design area in frame pixels (bottom-left origin); it may overflow the frame.
    const Rect& getViewport() const { return _viewport; }
    // The part of the design area the frame shows, in design points.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Rect getVisibleRect() const { return {getVisibleOrigin(), getVisibleSize()}; }

    // A frame pixel position (origin top-left, y down) to design points (y up).
    Vec2 frameToDesign(const Vec2& pixel) const;
    // Design points to frame pixels (origin top-left, y down).
    AffineTransform getDesignToFrameTransform() const;

private:
    void updateScale();

    std::string _name;
    Size _frameSize;
    Size _designSize;
    bool _hasDesignResolution = false;
    ResolutionPolicy _policy = ResolutionPolicy::NoBorder;
    float _scale = 1.0f;
    Rect _viewport;
};

} // namespace engine
