#pragma once

#include "engine/platform/RenderSurfaceAttributes.h"

namespace engine {

// The game's application object. The program creates one, asks it for the surface attributes,
// then calls the hooks: launch finished once, background and foreground as the window is
// hidden and shown again.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application alive now (the one created last), or null.
    static Application* getInstance();

    virtual RenderSurfaceAttributes getRenderSurfaceAttributes() const { return {}; }
    // False when the game cannot start.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
};

} // namespace engine
