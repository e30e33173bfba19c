#pragma once

#include "engine/2d/Layer.h"
#include "engine/ui/Widget.h"

namespace engine {
class Scene;
}

// The modal screen telling the player that the match cannot go on: it dims and blocks the
// screen below. Its OK leads to the main menu.
class ConnectionTimeoutScene : public engine::Layer {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/teman_keluar.json";

    static engine::Scene* createScene();
    static ConnectionTimeoutScene* create();
    bool init() override;

    static void onOkButtonClicked(engine::ui::Widget* sender,
                                  engine::ui::Widget::TouchEventType type);
};
