#pragma once

#include "engine/platform/Application.h"

// The game's entry: the start-up sequence when launch has finished, and the background and
// foreground hooks.
//
// Start-up, in order:
//   1. a display view named "brenvia" when the program has not installed one;
//   2. the frame interval, 1/60 s;
//   3. the design resolution, 600 x 854, shown whole (the show-all policy);
//   4. World::init;
//   5. the ads, then the analytics set-up;
//   6. the first screen (chooseFirstScreen).
class AppDelegate : public engine::Application {
public:
    static constexpr const char* VIEW_NAME = "brenvia";
    static constexpr float DESIGN_WIDTH = 600.0f;
    static constexpr float DESIGN_HEIGHT = 854.0f;
    static constexpr double FRAME_INTERVAL = 1.0 / 60.0;

    engine::RenderSurfaceAttributes getRenderSurfaceAttributes() const override;
    bool applicationDidFinishLaunching() override;
    // Only the frame loop stops and restarts; requests and the channel stay as they are.
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The first screen (first_screen::choose).
    static void chooseFirstScreen();
};
