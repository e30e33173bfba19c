#pragma once

#include "engine/2d/Layer.h"

namespace engine {
class Scene;
}

// Pushed when the game server cannot be reached; its only button ends the application.
class NoConnectionState : public engine::Layer {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/tak_ada_koneksi.json";

    static engine::Scene* createScene();
    static NoConnectionState* create();
    bool init() override;
};
