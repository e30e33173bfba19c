/*
 * Wraps a renderer and hands each call on unchanged, so a derived test renderer has to override
 * only the calls it cares about. It keeps no drawing state of its own: viewport, masks and targets
 * live in the inner renderer, and queries are answered from there. An override that should still
 * draw must call the version here, otherwise the call ends with it.
 */
#pragma once

#include "engine/image/Image.h"
#include "engine/renderer/Renderer.h"

// Passes every call to another renderer; test renderers override what they watch.
class ForwardingRenderer : public engine::Renderer {
public:
    // Takes a reference without owning it, so the inner renderer must outlive this object.
    explicit ForwardingRenderer(engine::Renderer& inner) : _inner(inner) {}

    int frameWidth() const override { return _inner.frameWidth(); }
    int frameHeight() const override { return _inner.frameHeight(); }
    void setViewport(const engine::Viewport& view) override { _inner.setViewport(view); }
    const engine::Viewport& viewport() const override { return _inner.viewport(); }
    engine::Matrix2D targetTransform() const override { return _inner.targetTransform(); }
    void beginFrame(engine::ColorRGBA color) override { _inner.beginFrame(color); }
    void endFrame() override { _inner.endFrame(); }
    void clear(engine::ColorRGBA color) override { _inner.clear(color); }
    std::shared_ptr<engine::RendererTexture> createTexture(const engine::Image& image) override {
        // Textures and targets come from the inner renderer itself, so it gets back its own
        // objects when they are passed to a draw call or to pushTarget().
        return _inner.createTexture(image);
    }
    std::shared_ptr<engine::RendererTexture> createTarget(int width, int height) override {
        return _inner.createTarget(width, height);
    }
    void drawQuad(const engine::TextureDraw& draw) override { _inner.drawQuad(draw); }
    void drawPolygon(const engine::TextureDraw& draw, const engine::RenderPoint* points,
                     std::size_t count) override {
        // Calls the inner renderer makes on itself do not come back through this wrapper, so a
        // derived class sees only calls made from outside.
        _inner.drawPolygon(draw, points, count);
    }
    void drawTriangles(const engine::TextureDraw& draw, const engine::MeshVertex* vertices,
                       std::size_t count) override {
        _inner.drawTriangles(draw, vertices, count);
    }
    void drawRect(const engine::Matrix2D& transform, float width, float height,
                  engine::ColorRGBA color) override {
        _inner.drawRect(transform, width, height, color);
    }
    void beginMask(float alphaThreshold) override { _inner.beginMask(alphaThreshold); }
    void endMaskStencil() override { _inner.endMaskStencil(); }
    void endMask() override { _inner.endMask(); }
    void pushTarget(const std::shared_ptr<engine::RendererTexture>& target,
                    const engine::Viewport& view) override {
        _inner.pushTarget(target, view);
    }
    void popTarget() override { _inner.popTarget(); }
    bool isVisible(const engine::Matrix2D& transform, float width, float height) const override {
        return _inner.isVisible(transform, width, height);
    }
    // Pixels are read from the inner renderer, so they show what was really drawn, including
    // anything a derived class held back being absent.
    engine::PixelView framebufferPixels() const override { return _inner.framebufferPixels(); }
    engine::Image framebufferImage() const override { return _inner.framebufferImage(); }

private:
    engine::Renderer& _inner;
};
