#pragma once

namespace engine {

// What the director draws a frame through. Between beginFrame() and endFrame() the running
// scene is visited: every visible node's draw() receives the renderer and its node-to-frame
// transform (frame pixels, origin top-left, y down).
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame() = 0;
    virtual void endFrame() = 0;
};

} // namespace engine
