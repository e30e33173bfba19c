#pragma once

#include "engine/2d/Layer.h"
#include "engine/ui/Widget.h"
#include "screens/ScreenKit.h"

// The modal screen telling the player that the match cannot go on: it dims and blocks the
// screen below. Its OK leads to the main menu.
class ConnectionTimeoutScene : public screen_kit::Screen<ConnectionTimeoutScene> {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/teman_keluar.json";

    bool init() override;

    static void onOkButtonClicked(engine::ui::Widget* sender,
                                  engine::ui::Widget::TouchEventType type);
};
