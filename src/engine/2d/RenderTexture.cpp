/*
 * Redirects the director's renderer into an offscreen target and shows that target through a child
 * sprite. begin() pushes the target and end() pops it, with _drawing recording that a pair is
 * open; drawing nodes needs an open pair, while clear() opens a short one itself if necessary.
 * These steps go through activeRenderer(), so the target is used only while the renderer that
 * created it is attached.
 */
#include "engine/2d/RenderTexture.h"

#include "engine/2d/Scene.h"
#include "engine/base/Create.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"

namespace engine {

RenderTexture* RenderTexture::create(int width, int height) {
    return createInstance<RenderTexture>(width, height);
}

bool RenderTexture::init(int width, int height) {
    if (!Node::init()) {
        return false;
    }
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!renderer) {
        logError("render texture: the director has no renderer");
        return false;
    }
    if (width < 1 || height < 1) {
        logError("render texture: the size must be at least 1 x 1");
        return false;
    }
    _target = renderer->createTarget(width, height);
    _renderer = renderer;
    _texture = RefPtr<Texture2D>(Texture2D::createWithTarget(_target, renderer));
    _sprite = RefPtr<Sprite>(Sprite::createWithTexture(_texture.get()));
    // Both are checked here, since a sprite can be created from a null texture.
    if (!_texture || !_sprite) {
        return false;
    }
    setContentSize(_texture->getContentSize());
    // Sprites are anchored at their centre by default; the zero anchor makes the picture start at
    // this node's corner and fill its content box.
    _sprite->setAnchorPoint(Vec2());
    addChild(_sprite.get());
    return true;
}

Renderer* RenderTexture::activeRenderer() const {
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!renderer || renderer != _renderer) {
        logError("render texture: the renderer it was made with is not attached");
        return nullptr;
    }
    return renderer;
}

void RenderTexture::begin() {
    if (_drawing) {
        logError("render texture: begin() while drawing");
        return;
    }
    Renderer* renderer = activeRenderer();
    if (!renderer) {
        return;
    }
    renderer->pushTarget(_target, Viewport{});
    _drawing = true;
}

void RenderTexture::beginWithClear(const Color4B& color) {
    begin();
    // begin() returns nothing, so _drawing is what tells whether the target is open.
    if (_drawing) {
        clear(color);
    }
}

void RenderTexture::end() {
    if (!_drawing) {
        logError("render texture: end() without begin()");
        return;
    }
    // Reset before the renderer check, so a changed renderer does not leave this object stuck in
    // the drawing state.
    _drawing = false;
    if (Renderer* renderer = activeRenderer()) {
        renderer->popTarget();
    }
}

void RenderTexture::clear(const Color4B& color) {
    // Remembers who opened the pair: one opened here is closed below, one opened by the caller
    // stays open.
    const bool wasDrawing = _drawing;
    if (!wasDrawing) {
        begin();
    }
    if (!_drawing) {
        return;
    }
    if (Renderer* renderer = activeRenderer()) {
        renderer->clear(ColorRGBA{color.r, color.g, color.b, color.a});
    }
    if (!wasDrawing) {
        end();
    }
}

void RenderTexture::drawNode(Node* node) {
    if (!node) {
        return;
    }
    if (!_drawing) {
        logError("render texture: drawing outside begin() and end()");
        return;
    }
    if (Renderer* renderer = activeRenderer()) {
        // visit() takes the parent's transform, so passing the node's own world transform would
        // apply its position, scale and rotation twice.
        const Node* parent = node->getParent();
        node->visit(*renderer,
                    parent ? parent->getNodeToWorldTransform() : AffineTransform::identity());
    }
}

void RenderTexture::drawRunningScene() {
    drawNode(Director::getInstance()->getRunningScene());
}

Image RenderTexture::newImage() const {
    return _target->toImage();
}

bool RenderTexture::saveToFile(const std::string& path) const {
    // A leading slash marks an absolute path; any other path is appended to the writable path as
    // it is, with no separator added.
    const std::string full = !path.empty() && path.front() == '/'
                                 ? path
                                 : FileUtils::getInstance()->getWritablePath() + path;
    if (!newImage().saveToPng(full)) {
        log("render texture: cannot write " + full);
        return false;
    }
    return true;
}

} // namespace engine
