#pragma once

#include "engine/2d/Node.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/WaveGrid.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// A container whose content a grid effect (Waves3D) can distort. While an effect updated it
// in the current frame, the children are drawn into an offscreen picture of the grid area
// and that picture is drawn through the effect's mesh; otherwise the children draw as they
// are. The grid area is in the space the node is drawn in (the scene's design points):
// by default the window (design) size from the origin.
class NodeGrid : public Node {
public:
    static NodeGrid* create();
    static NodeGrid* create(const Rect& gridRect);
    bool init() override;
    bool init(const Rect& gridRect);

    void setGridRect(const Rect& rect) { _gridRect = rect; }
    const Rect& getGridRect() const { return _gridRect; }

    // Set by the grid action every frame it runs; a frame without it draws the content plain.
    void setWaves(const WaveParams& params);
    void clearWaves();
    bool isGridActive() const;
    const WaveParams& getWaves() const { return _waves; }

    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

private:
    Rect _gridRect;
    WaveParams _waves;
    bool _hasWaves = false;
    std::uint64_t _wavesFrame = 0;

    std::shared_ptr<RendererTexture> _target;
    const Renderer* _targetRenderer = nullptr;
    std::vector<MeshVertex> _mesh;
};

} // namespace engine
