#pragma once

#include "engine/actions/Action.h"
#include "engine/math/Size.h"

namespace engine {

class NodeGrid;

// A rippling 3-D wave over a grid node's content: `gridSize` columns × rows of cells, `waves`
// full waves over the duration, vertices pushed toward the viewer by up to `amplitude`
// points. The target must be a NodeGrid; when the action ends the content draws plain again.
class Waves3D : public ActionInterval {
public:
    static Waves3D* create(float duration, const Size& gridSize, unsigned waves, float amplitude);
    bool init(float duration, const Size& gridSize, unsigned waves, float amplitude);

    Waves3D* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    const Size& getGridSize() const { return _gridSize; }
    unsigned getWaves() const { return _waves; }
    float getAmplitude() const { return _amplitude; }

private:
    Size _gridSize;
    unsigned _waves = 0;
    float _amplitude = 0;
    NodeGrid* _grid = nullptr;
};

} // namespace engine
