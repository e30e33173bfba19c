#pragma once

#include "engine/renderer/QuadPictures.h"
#include "engine/renderer/Renderer.h"

#include <cstdint>
#include <memory>
#include <vector>

// Cairo's own typedefs, so that this header does not pull in cairo.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;
typedef struct _cairo_matrix cairo_matrix_t;
typedef union pixman_image pixman_image_t;

namespace engine {

class CairoTexture;

// The CPU renderer: cairo image surfaces, a framebuffer of the frame size.
class CairoRenderer final : public Renderer {
public:
    CairoRenderer(int frameWidth, int frameHeight);
    ~CairoRenderer() override;
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

    int frameWidth() const override { return _width; }
    int frameHeight() const override { return _height; }
    void setViewport(const Viewport& view) override;
    const Viewport& viewport() const override { return _view; }
    Matrix2D targetTransform() const override;

    void beginFrame(ColorRGBA color) override;
    void endFrame() override;
    void clear(ColorRGBA color) override;

    std::shared_ptr<RendererTexture> createTexture(const Image& image) override;
    std::shared_ptr<RendererTexture> createTarget(int width, int height) override;

    void drawQuad(const TextureDraw& draw) override;
    void drawPolygon(const TextureDraw& draw, const RenderPoint* points,
                     std::size_t count) override;
    void drawTriangles(const TextureDraw& draw, const MeshVertex* vertices,
                       std::size_t count) override;
    void drawRect(const Matrix2D& transform, float width, float height, ColorRGBA color) override;

    void beginMask(float alphaThreshold) override;
    void endMaskStencil() override;
    void endMask() override;

    void pushTarget(const std::shared_ptr<RendererTexture>& target, const Viewport& view) override;
    void popTarget() override;

    bool isVisible(const Matrix2D& transform, float width, float height) const override;

    PixelView framebufferPixels() const override;
    Image framebufferImage() const override;

    // How many quads are kept as finished pictures.
    std::size_t keptPictures() const { return _pictures.size(); }

private:
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };

public:
    struct PixelBox {
        int x0, y0, x1, y1;
    };

private:
    // Pixels a quad is composited onto: the device pixel of its top left corner and the device
    // pixels it may change.
    struct Canvas {
        cairo_surface_t* surface;
        pixman_image_t* image;
        PixelBox clip;
        int originX = 0;
        int originY = 0;
    };
    // A surface being drawn into: the framebuffer, a target or a mask layer.
    struct Context {
        cairo_t* cr = nullptr;
        cairo_surface_t* surface = nullptr;
        pixman_image_t* image = nullptr;
        int width = 0;
        int height = 0;
        Viewport view;
        Box clip;
        Box* dirty = nullptr;
        std::shared_ptr<RendererTexture> target;
    };
    struct Layer {
        cairo_surface_t* surface = nullptr;
        cairo_t* cr = nullptr;
        cairo_pattern_t* pattern = nullptr;
        pixman_image_t* image = nullptr;
        int width = 0;
        int height = 0;
        Box dirty;
        bool inUse = false;
    };
    struct Mask {
        float threshold = 0;
        Layer* stencil = nullptr;
        Layer* content = nullptr;
        Box stencilBox;
        std::size_t parentDepth = 0;
    };

    Context& current() { return _contexts.back(); }
    const Context& current() const { return _contexts.back(); }
    // Device matrix of a local box and its device bounds clipped to the context;
    // false when nothing can be drawn.
    bool prepare(const Matrix2D& transform, float width, float height, cairo_matrix_t& device,
                 Box& bounds) const;
    bool prepareBox(const Matrix2D& transform, const Box& local, cairo_matrix_t& device,
                    Box& bounds) const;
    CairoTexture* textureOf(const TextureDraw& draw) const;
    // Shows the quad from its kept picture, made now if the quad is to be kept; false when it
    // is to be composited directly.
    bool drawKept(const Canvas& canvas, const TextureDraw& draw, CairoTexture& texture,
                  const cairo_matrix_t& device, const cairo_matrix_t& toTexture);
    // `toTexture` maps device pixels to texture pixels.
    void composite(const Canvas& canvas, const TextureDraw& draw, CairoTexture& texture,
                   const cairo_matrix_t& device, const cairo_matrix_t& toTexture);
    // A quad whose device box has its sides along the pixel axes: straight from the texture's
    // pixels, with the coverage cairo gives such a box.
    void compositeAxisAligned(const Canvas& canvas, const TextureDraw& draw, CairoTexture& texture,
                              const cairo_matrix_t& device, const cairo_matrix_t& toTexture);
    // Any other quad, through a mask of its coverage.
    void compositeTurned(const Canvas& canvas, const TextureDraw& draw, CairoTexture& texture,
                         const cairo_matrix_t& device, const cairo_matrix_t& toTexture);
    void resizeCoverageMask(int width, int height);
    void fillWithTexture(const TextureDraw& draw, CairoTexture& texture, const PixelRect& region,
                         const cairo_matrix_t& patternMatrix);
    void markDirty(const Box& bounds);
    Layer& acquireLayer(int width, int height);
    void pushLayer(Layer& layer, const Box& clip);
    void unwind();

    int _width;
    int _height;
    Viewport _view;
    cairo_surface_t* _framebuffer = nullptr;
    pixman_image_t* _framebufferImage = nullptr;
    // A one-pixel repeating alpha image: a solid mask whose value is set per composite.
    std::uint32_t _coverageBits = 0;
    pixman_image_t* _coverage = nullptr;
    // An alpha surface for the coverage of turned quads, grown as needed.
    cairo_surface_t* _coverageMask = nullptr;
    cairo_t* _coverageContext = nullptr;
    pixman_image_t* _coverageImage = nullptr;
    int _coverageWidth = 0;
    int _coverageHeight = 0;
    cairo_t* _cr = nullptr;
    std::vector<Context> _contexts;
    std::vector<std::unique_ptr<Layer>> _layers;
    std::vector<Mask> _masks;
    QuadPictures _pictures;
};

} // namespace engine
