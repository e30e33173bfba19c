#pragma once

#include "engine/base/Ref.h"
#include "engine/image/Image.h"
#include "engine/math/Size.h"

#include <memory>

namespace engine {

class Renderer;
class RendererTexture;

// A picture nodes draw from: its pixels (one pixel per point) and, made on first draw, the
// renderer's copy for the renderer in use. A texture works without any renderer for its size
// and pixels. A texture over a render target shows what was last drawn into the target.
class Texture2D : public Ref {
public:
    // Null (and one error line) for an empty picture.
    static Texture2D* create(Image image);
    // A texture over `target`, drawn into with `renderer` (not owned; only compared).
    static Texture2D* createWithTarget(std::shared_ptr<RendererTexture> target,
                                       const Renderer* renderer);
    bool init(Image image);
    bool init(std::shared_ptr<RendererTexture> target, const Renderer* renderer);

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const {
        return {static_cast<float>(_width), static_cast<float>(_height)};
    }

    // The pixels; for a render target a copy of its current content.
    const Image& getImage() const;

    // The renderer's copy, made when first asked for by that renderer; a render target is
    // handed out as it is to its own renderer and copied for another one.
    const RendererTexture* getRendererTexture(Renderer& renderer);

private:
    int _width = 0;
    int _height = 0;
    mutable Image _image;
    std::shared_ptr<RendererTexture> _target;
    const Renderer* _targetRenderer = nullptr;
    std::shared_ptr<RendererTexture> _uploaded;
    const Renderer* _uploadedRenderer = nullptr;
};

} // namespace engine
