/*
 * Counts drawing calls on their way to another renderer, which still carries them out, so a test
 * can check how much was drawn without changing the picture. The counters only ever grow; a test
 * that wants the cost of one frame must zero them or compare values before and after. Calls
 * without a counter, such as endMask or popTarget, pass through the base class.
 */
#pragma once

#include "support/ForwardingRenderer.h"

#include <cstddef>

// Forwards to a renderer and counts the calls of each kind.
class CountingRenderer final : public ForwardingRenderer {
public:
    using ForwardingRenderer::ForwardingRenderer;

    std::size_t quads = 0;
    std::size_t polygons = 0;
    std::size_t triangles = 0;
    std::size_t rects = 0;
    std::size_t masks = 0;
    std::size_t targets = 0;

    void drawQuad(const engine::TextureDraw& draw) override {
        ++quads;
        ForwardingRenderer::drawQuad(draw);
    }
    void drawPolygon(const engine::TextureDraw& draw, const engine::RenderPoint* points,
                     std::size_t count) override {
        // One call adds one, whatever number of points it carries.
        ++polygons;
        ForwardingRenderer::drawPolygon(draw, points, count);
    }
    void drawTriangles(const engine::TextureDraw& draw, const engine::MeshVertex* vertices,
                       std::size_t count) override {
        ++triangles;
        ForwardingRenderer::drawTriangles(draw, vertices, count);
    }
    void drawRect(const engine::Matrix2D& transform, float width, float height,
                  engine::ColorRGBA color) override {
        ++rects;
        ForwardingRenderer::drawRect(transform, width, height, color);
    }
    void beginMask(float alphaThreshold) override {
        ++masks;
        ForwardingRenderer::beginMask(alphaThreshold);
    }
    void pushTarget(const std::shared_ptr<engine::RendererTexture>& target,
                    const engine::Viewport& view) override {
        ++targets;
        ForwardingRenderer::pushTarget(target, view);
    }
};
