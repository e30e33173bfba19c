#pragma once

#include "engine/2d/Layer.h"

namespace engine {
class Scene;
}

// The modal screen telling the player that the match cannot go on: it dims and blocks the
// screen below.
class ConnectionTimeoutScene : public engine::Layer {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/teman_keluar.json";

    static engine::Scene* createScene();
    static ConnectionTimeoutScene* create();
    bool init() override;
};
