/*
 * Draws a subtree through a wave mesh on frames that ask for it, and plainly on others. setWaves()
 * stores the parameters with the current frame number, and visit() compares that number with the
 * director's to choose the path. On the distorted path the subtree goes into an offscreen target
 * first, which is then drawn as a textured mesh at the grid's origin.
 */
#include "engine/2d/NodeGrid.h"

#include "engine/base/Create.h"
#include "engine/base/Director.h"

#include <cmath>

namespace engine {

NodeGrid* NodeGrid::create() {
    return createInstance<NodeGrid>();
}

NodeGrid* NodeGrid::create(const Rect& gridRect) {
    return createInstance<NodeGrid>(gridRect);
}

bool NodeGrid::init() {
    return init(Rect(Vec2(), Director::getInstance()->getWinSize()));
}

bool NodeGrid::init(const Rect& gridRect) {
    if (!Node::init()) {
        return false;
    }
    _gridRect = gridRect;
    return true;
}

void NodeGrid::setWaves(const WaveParams& params) {
    _waves = params;
    _hasWaves = true;
    // The stamp makes waves expire by themselves: set in frame 120, they no longer count in frame
    // 121 unless set again.
    _wavesFrame = Director::getInstance()->getTotalFrames();
}

void NodeGrid::clearWaves() {
    _hasWaves = false;
}

bool NodeGrid::isGridActive() const {
    return _hasWaves && _wavesFrame == Director::getInstance()->getTotalFrames();
}

void NodeGrid::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) {
        return;
    }
    const float scale = renderer.viewport().scale;
    const int width = static_cast<int>(std::ceil(_gridRect.size.width * scale));
    const int height = static_cast<int>(std::ceil(_gridRect.size.height * scale));
    if (!isGridActive() || width <= 0 || height <= 0 ||
        !renderer.isVisible(Matrix2D::translation(_gridRect.origin.x, _gridRect.origin.y),
                            _gridRect.size.width, _gridRect.size.height)) {
        Node::visit(renderer, parentTransform);
        return;
    }
    // The target is kept between frames and replaced when the renderer or the pixel size changes;
    // a width of 100.25 points at scale 2 needs 201 pixels.
    if (!_target || _targetRenderer != &renderer || _target->width() != width ||
        _target->height() != height) {
        _target = renderer.createTarget(width, height);
        _targetRenderer = &renderer;
    }
    Viewport view;
    view.scale = scale;
    // Moves the grid's origin to the target's corner: origin 50 at scale 2 gives offset -100.
    view.offsetX = -_gridRect.origin.x * scale;
    view.offsetY = -_gridRect.origin.y * scale;
    renderer.pushTarget(_target, view);
    // A reused target still holds the previous picture.
    renderer.clear(ColorRGBA{0, 0, 0, 0});
    Node::visit(renderer, parentTransform);
    renderer.popTarget();

    buildWaveMesh(_waves, _gridRect.size.width, _gridRect.size.height,
                  PixelRect{0, 0, static_cast<float>(width), static_cast<float>(height)}, _mesh);
    TextureDraw mesh;
    mesh.texture = _target.get();
    // Only the grid's origin is applied here, as parentTransform already went into the offscreen
    // drawing.
    mesh.transform = Matrix2D::translation(_gridRect.origin.x, _gridRect.origin.y);
    renderer.drawTriangles(mesh, _mesh.data(), _mesh.size());
}

} // namespace engine
