/*
 * Drives a wave effect on a grid node. The action does no vertex work itself: each update hands
 * the node a full set of wave parameters, with progress as the phase, and stop clears them. _grid
 * is set only between start and stop, and only when the target is a NodeGrid.
 */
#include "engine/actions/Waves3D.h"

#include "engine/2d/NodeGrid.h"
#include "engine/base/Create.h"
#include "engine/base/Log.h"

#include <cmath>

namespace engine {

Waves3D* Waves3D::create(float duration, const Size& gridSize, unsigned waves, float amplitude) {
    return createInstance<Waves3D>(duration, gridSize, waves, amplitude);
}

bool Waves3D::init(float duration, const Size& gridSize, unsigned waves, float amplitude) {
    // Written as negated comparisons so that NaN sizes are refused as well.
    if (!(gridSize.width >= 1.0f) || !(gridSize.height >= 1.0f)) {
        logError("waves 3d: the grid needs at least one cell each way");
        return false;
    }
    // Cells are whole, so a width of 15.9 gives 15 columns.
    _gridSize = Size(std::floor(gridSize.width), std::floor(gridSize.height));
    _waves = waves;
    _amplitude = amplitude;
    return initWithDuration(duration);
}

Waves3D* Waves3D::clone() const {
    return create(_duration, _gridSize, _waves, _amplitude);
}

void Waves3D::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _grid = dynamic_cast<NodeGrid*>(target);
    // A wrong target is only logged; the action still runs its time, with update doing nothing.
    if (!_grid) {
        logError("waves 3d: the target is not a grid node");
    }
}

void Waves3D::stop() {
    if (_grid) {
        _grid->clearWaves();
        _grid = nullptr;
    }
    ActionInterval::stop();
}

void Waves3D::update(float t) {
    if (!_grid) {
        return;
    }
    const Rect& area = _grid->getGridRect();
    WaveParams params;
    params.columns = static_cast<int>(_gridSize.width);
    params.rows = static_cast<int>(_gridSize.height);
    params.waves = static_cast<float>(_waves);
    params.amplitude = _amplitude;
    params.phase = t;
    params.vanishingPoint = {area.size.width * 0.5f, area.size.height * 0.5f};
    _grid->setWaves(params);
}

} // namespace engine
