/*
 * Holds a picture either as pixels in memory or as a shared render target, and gives a renderer
 * something to draw from. One of the init methods must succeed first and fixes which kind it is;
 * getRendererTexture then returns the target itself or an upload built from getImage.
 */
#include "engine/texture/Texture2D.h"

#include "engine/base/Create.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"

namespace engine {

Texture2D* Texture2D::create(Image image) {
    return createInstance<Texture2D>(std::move(image));
}

Texture2D* Texture2D::createWithTarget(std::shared_ptr<RendererTexture> target,
                                       const Renderer* renderer) {
    return createInstance<Texture2D>(std::move(target), renderer);
}

bool Texture2D::init(Image image) {
    if (image.empty()) {
        logError("texture: the picture is empty");
        return false;
    }
    // The size is read before the move below, which may leave image without its pixels.
    _width = image.width();
    _height = image.height();
    _image = std::move(image);
    return true;
}

bool Texture2D::init(std::shared_ptr<RendererTexture> target, const Renderer* renderer) {
    if (!target) {
        logError("texture: no render target");
        return false;
    }
    _width = target->width();
    _height = target->height();
    _target = std::move(target);
    _targetRenderer = renderer;
    return true;
}

const Image& Texture2D::getImage() const {
    if (_target) {
        _image = _target->toImage();
    }
    return _image;
}

const RendererTexture* Texture2D::getRendererTexture(Renderer& renderer) {
    if (_target && &renderer == _targetRenderer) {
        return _target.get();
    }
    // One upload is kept at a time: a different renderer replaces it, so a pointer handed out
    // earlier may no longer be valid.
    if (!_uploaded || _uploadedRenderer != &renderer) {
        _uploaded = renderer.createTexture(getImage());
        _uploadedRenderer = &renderer;
    }
    return _uploaded.get();
}

} // namespace engine
