#include "engine/2d/ClippingNode.h"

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
    RefPtr<Node> old = _stencil;
    _stencil = RefPtr<Node>(stencil);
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
    renderer.beginMask(_alphaThreshold);
    _stencil->visit(renderer, parentTransform * getNodeToParentTransform());
    renderer.endMaskStencil();
    Node::visit(renderer, parentTransform);
    renderer.endMask();
}

} // namespace engine
