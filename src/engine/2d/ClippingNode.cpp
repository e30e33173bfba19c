/*
 * Draws the children through a mask made from a separate stencil node and keeps that node's
 * running state in step with its own. Since the stencil is not a child, each life-cycle override
 * forwards to it by hand. visit() draws the stencil into the mask first, then the children, then
 * closes the mask.
 */
#include "engine/2d/ClippingNode.h"

#include "engine/2d/DrawTransform.h"
#include "engine/base/Create.h"
#include "engine/renderer/Renderer.h"

namespace engine {

ClippingNode* ClippingNode::create() {
    return createInstance<ClippingNode>();
}

ClippingNode* ClippingNode::create(Node* stencil) {
    return createInstance<ClippingNode>(stencil);
}

bool ClippingNode::init() {
    return Node::init();
}

bool ClippingNode::init(Node* stencil) {
    if (!init()) {
        return false;
    }
    setStencil(stencil);
    return true;
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == _stencil.get()) {
        return;
    }
    // This second reference keeps the old stencil alive until its onExit() has run.
    RefPtr<Node> old = _stencil;
    _stencil = RefPtr<Node>(stencil);
    // While the clipping node is not running, the stencil waits for onEnter() to start it.
    if (isRunning()) {
        if (old && old->isRunning()) {
            old->onExit();
        }
        if (_stencil && !_stencil->isRunning()) {
            _stencil->onEnter();
        }
    }
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (_stencil && !_stencil->isRunning()) {
        _stencil->onEnter();
    }
}

void ClippingNode::onExit() {
    if (_stencil && _stencil->isRunning()) {
        _stencil->onExit();
    }
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (_stencil) {
        _stencil->cleanup();
    }
    Node::cleanup();
}

void ClippingNode::visit(Renderer& renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) {
        return;
    }
    if (!_stencil) {
        Node::visit(renderer, parentTransform);
        return;
    }
    const AffineTransform transform = parentTransform * getNodeToParentTransform();
    // Nothing shows outside the stencil: a stencil box off the target costs only this test.
    if (_stencil->getChildrenCount() == 0) {
        const Rect box = _stencil->getBoundingBox();
        if (!renderer.isVisible(toMatrix2D(transform) *
                                    Matrix2D::translation(box.origin.x, box.origin.y),
                                box.size.width, box.size.height)) {
            return;
        }
    }
    renderer.beginMask(_alphaThreshold);
    _stencil->visit(renderer, transform);
    renderer.endMaskStencil();
    // Takes parentTransform, not the combined one: Node::visit applies this node's own transform
    // itself.
    Node::visit(renderer, parentTransform);
    renderer.endMask();
}

} // namespace engine
