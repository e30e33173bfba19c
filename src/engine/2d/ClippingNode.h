#pragma once

#include "engine/2d/Node.h"
#include "engine/base/RefPtr.h"

namespace engine {

// Shows its children only where its stencil node, drawn in the clipping node's space, has an
// alpha above the threshold (0..1; 1, the default, means wherever the stencil has any
// coverage). The stencil is retained, not a child: it is never drawn itself, but it enters,
// exits and is cleaned up with the clipping node. Without a stencil the children show as
// they are.
class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    bool init() override;
    bool init(Node* stencil);

    void setStencil(Node* stencil);
    Node* getStencil() const { return _stencil.get(); }
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    float getAlphaThreshold() const { return _alphaThreshold; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

private:
    RefPtr<Node> _stencil;
    float _alphaThreshold = 1.0f;
};

} // namespace engine
