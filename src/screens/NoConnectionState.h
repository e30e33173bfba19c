#pragma once

#include "engine/2d/Layer.h"
#include "screens/ScreenKit.h"

// Pushed when the game server cannot be reached. "Coba lagi" takes it away and sends again what
// the request layer gave up on, so the screen below goes on where it stopped (if the server still
// does not answer, this screen comes back); "Keluar" ends the application.
class NoConnectionState : public screen_kit::Screen<NoConnectionState> {
public:
    static constexpr const char* LAYOUT = "Brenvia_fin/tak_ada_koneksi.json";

    ~NoConnectionState() override;
    bool init() override;
};
