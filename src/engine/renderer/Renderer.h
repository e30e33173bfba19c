#pragma once

#include "engine/image/Image.h"
#include "engine/renderer/RenderTypes.h"

#include <cstddef>
#include <memory>

namespace engine {

// A picture the renderer can draw from. Only valid with the renderer that created it.
class RendererTexture {
public:
    virtual ~RendererTexture() = default;
    RendererTexture(const RendererTexture&) = delete;
    RendererTexture& operator=(const RendererTexture&) = delete;

    int width() const { return _width; }
    int height() const { return _height; }
    const void* backend() const { return _backend; }

    // The current pixels, straight alpha.
    virtual Image toImage() const = 0;

protected:
    RendererTexture(int width, int height, const void* backend)
        : _width(width), _height(height), _backend(backend) {}

private:
    int _width;
    int _height;
    const void* _backend;
};

// One textured draw: `source` (texture pixels) is stretched over the local box
// (0,0)-(width,height) in points, y up, whose top edge shows the top row of the source;
// `transform` maps local points into design points.
struct TextureDraw {
    const RendererTexture* texture = nullptr;
    PixelRect source;
    float width = 0;
    float height = 0;
    Matrix2D transform;
    Tint tint;
    float opacity = 1;
};

// A point in a draw's local box, in points.
struct RenderPoint {
    float x = 0, y = 0;
};

// A mesh corner: local position in points and the texture pixel it shows.
struct MeshVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
};

// The drawing surface the scene graph renders through. All positions are design points;
// the current viewport maps them onto the current target.
class Renderer {
public:
    virtual ~Renderer() = default;

    virtual int frameWidth() const = 0;
    virtual int frameHeight() const = 0;
    virtual void setViewport(const Viewport& view) = 0;
    virtual const Viewport& viewport() const = 0;
    // Design points -> pixels of the current target (origin top left, y down).
    virtual Matrix2D targetTransform() const = 0;

    // Starts a frame on the framebuffer, cleared to `color`; unwinds anything left open.
    virtual void beginFrame(ColorRGBA color) = 0;
    virtual void endFrame() = 0;
    // Fills the whole current target.
    virtual void clear(ColorRGBA color) = 0;

    virtual std::shared_ptr<RendererTexture> createTexture(const Image& image) = 0;
    // A transparent texture that can also be drawn into with pushTarget.
    virtual std::shared_ptr<RendererTexture> createTarget(int width, int height) = 0;

    virtual void drawQuad(const TextureDraw& draw) = 0;
    // The part of the quad inside a convex polygon given in local points.
    virtual void drawPolygon(const TextureDraw& draw, const RenderPoint* points,
                             std::size_t count) = 0;
    // Triangles (three vertices each), each mapped affinely from its texture pixels;
    // `draw.source`, `width` and `height` are not used.
    virtual void drawTriangles(const TextureDraw& draw, const MeshVertex* vertices,
                               std::size_t count) = 0;
    virtual void drawRect(const Matrix2D& transform, float width, float height,
                          ColorRGBA color) = 0;

    // Clipping: draw the stencil after beginMask, then endMaskStencil, then the content, then
    // endMask. The content shows only where the stencil's alpha exceeds `alphaThreshold`
    // (0..1); a threshold of 1 or more means wherever the stencil has any coverage.
    virtual void beginMask(float alphaThreshold) = 0;
    virtual void endMaskStencil() = 0;
    virtual void endMask() = 0;

    // Redirects drawing into a texture made by createTarget until popTarget.
    virtual void pushTarget(const std::shared_ptr<RendererTexture>& target,
                            const Viewport& view) = 0;
    virtual void popTarget() = 0;

    // False when the local box cannot touch the current target (or mask region).
    virtual bool isVisible(const Matrix2D& transform, float width, float height) const = 0;

    virtual PixelView framebufferPixels() const = 0;
    virtual Image framebufferImage() const = 0;
};

} // namespace engine
