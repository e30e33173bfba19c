#include "engine/renderer/CairoRenderer.h"

#include "engine/base/Log.h"
#include "engine/renderer/CairoTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

cairo_matrix_t deviceMatrix(const Viewport& view, int targetHeight, const Matrix2D& m) {
    const float s = view.scale;
    const float ty = static_cast<float>(targetHeight) - view.offsetY;
    cairo_matrix_t out;
    cairo_matrix_init(&out, s * m.a, -s * m.b, s * m.c, -s * m.d, s * m.tx + view.offsetX,
                      ty - s * m.ty);
    return out;
}

void setSource(cairo_t* cr, ColorRGBA color) {
    cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
}

float clampedOpacity(float opacity) {
    return opacity > 1.0f ? 1.0f : opacity;
}

bool invisible(float opacity) {
    return !(opacity * 255.0f >= 0.5f);
}

} // namespace

CairoRenderer::CairoRenderer(int frameWidth, int frameHeight)
    : _width(std::max(1, frameWidth)), _height(std::max(1, frameHeight)) {
    _framebuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, _width, _height);
    _cr = cairo_create(_framebuffer);
    Context frame;
    frame.cr = _cr;
    frame.surface = _framebuffer;
    frame.width = _width;
    frame.height = _height;
    frame.clip = {0, 0, static_cast<float>(_width), static_cast<float>(_height)};
    _contexts.reserve(16);
    _contexts.push_back(frame);
    _masks.reserve(8);
}

CairoRenderer::~CairoRenderer() {
    _contexts.clear();
    for (auto& layer : _layers) {
        cairo_pattern_destroy(layer->pattern);
        cairo_destroy(layer->cr);
        cairo_surface_destroy(layer->surface);
    }
    cairo_destroy(_cr);
    cairo_surface_destroy(_framebuffer);
}

void CairoRenderer::setViewport(const Viewport& view) {
    _view = view;
    _contexts.front().view = view;
}

Matrix2D CairoRenderer::targetTransform() const {
    const Context& ctx = current();
    const float s = ctx.view.scale;
    return {s, 0, 0, -s, ctx.view.offsetX, static_cast<float>(ctx.height) - ctx.view.offsetY};
}

void CairoRenderer::beginFrame(ColorRGBA color) {
    unwind();
    clear(color);
}

void CairoRenderer::endFrame() {
    unwind();
    cairo_surface_flush(_framebuffer);
}

void CairoRenderer::unwind() {
    if (_contexts.size() > 1 || !_masks.empty()) {
        log("renderer: a mask or target was left open at the end of a frame");
    }
    _contexts.resize(1);
    _masks.clear();
    for (auto& layer : _layers) {
        layer->inUse = false;
    }
}

void CairoRenderer::clear(ColorRGBA color) {
    Context& ctx = current();
    cairo_identity_matrix(ctx.cr);
    cairo_reset_clip(ctx.cr);
    cairo_set_operator(ctx.cr, CAIRO_OPERATOR_SOURCE);
    setSource(ctx.cr, color);
    cairo_paint(ctx.cr);
    cairo_set_operator(ctx.cr, CAIRO_OPERATOR_OVER);
    markDirty(ctx.clip);
}

std::shared_ptr<RendererTexture> CairoRenderer::createTexture(const Image& image) {
    return std::make_shared<CairoTexture>(image);
}

std::shared_ptr<RendererTexture> CairoRenderer::createTarget(int width, int height) {
    return std::make_shared<CairoTexture>(width, height);
}

bool CairoRenderer::prepare(const Matrix2D& transform, float width, float height,
                            cairo_matrix_t& device, Box& bounds) const {
    return prepareBox(transform, {0, 0, width, height}, device, bounds);
}

bool CairoRenderer::prepareBox(const Matrix2D& transform, const Box& local, cairo_matrix_t& device,
                               Box& bounds) const {
    if (local.empty()) {
        return false;
    }
    const Context& ctx = current();
    device = deviceMatrix(ctx.view, ctx.height, transform);
    const double det = device.xx * device.yy - device.xy * device.yx;
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) {
        return false;
    }
    const double xs[4] = {local.x0, local.x1, local.x0, local.x1};
    const double ys[4] = {local.y0, local.y0, local.y1, local.y1};
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    for (int i = 0; i < 4; ++i) {
        const double x = device.xx * xs[i] + device.xy * ys[i] + device.x0;
        const double y = device.yx * xs[i] + device.yy * ys[i] + device.y0;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    if (!std::isfinite(x0 + x1 + y0 + y1)) {
        return false;
    }
    bounds.x0 = std::max(static_cast<float>(x0), ctx.clip.x0);
    bounds.y0 = std::max(static_cast<float>(y0), ctx.clip.y0);
    bounds.x1 = std::min(static_cast<float>(x1), ctx.clip.x1);
    bounds.y1 = std::min(static_cast<float>(y1), ctx.clip.y1);
    return !bounds.empty();
}

bool CairoRenderer::isVisible(const Matrix2D& transform, float width, float height) const {
    cairo_matrix_t device;
    Box bounds;
    return prepare(transform, width, height, device, bounds);
}

CairoTexture* CairoRenderer::textureOf(const TextureDraw& draw) const {
    if (draw.texture == nullptr || draw.texture->backend() != &CairoTexture::kBackend) {
        return nullptr;
    }
    return static_cast<CairoTexture*>(const_cast<RendererTexture*>(draw.texture));
}

void CairoRenderer::markDirty(const Box& bounds) {
    Box* dirty = current().dirty;
    if (dirty == nullptr) {
        return;
    }
    if (dirty->empty()) {
        *dirty = bounds;
        return;
    }
    dirty->x0 = std::min(dirty->x0, bounds.x0);
    dirty->y0 = std::min(dirty->y0, bounds.y0);
    dirty->x1 = std::max(dirty->x1, bounds.x1);
    dirty->y1 = std::max(dirty->y1, bounds.y1);
}

void CairoRenderer::fillWithTexture(const TextureDraw& draw, CairoTexture& texture,
                                    const PixelRect& region, const cairo_matrix_t& patternMatrix) {
    cairo_t* cr = current().cr;
    cairo_pattern_t* pattern = texture.pattern(draw.tint, region);
    cairo_pattern_set_matrix(pattern, &patternMatrix);
    cairo_set_source(cr, pattern);
    const float opacity = clampedOpacity(draw.opacity);
    if (opacity >= 1.0f) {
        cairo_fill(cr);
        return;
    }
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, opacity);
    cairo_reset_clip(cr);
}

namespace {

// Local box -> texture pixels: the top edge of the box shows the top row of the region.
bool quadPatternMatrix(const TextureDraw& draw, cairo_matrix_t& out) {
    const PixelRect& s = draw.source;
    if (!(s.width > 0.0f) || !(s.height > 0.0f)) {
        return false;
    }
    cairo_matrix_init(&out, s.width / draw.width, 0, 0, -s.height / draw.height, s.x,
                      s.y + s.height);
    return true;
}

} // namespace

void CairoRenderer::drawQuad(const TextureDraw& draw) {
    CairoTexture* texture = textureOf(draw);
    cairo_matrix_t device;
    cairo_matrix_t pattern;
    Box bounds;
    if (texture == nullptr || invisible(draw.opacity) ||
        !prepare(draw.transform, draw.width, draw.height, device, bounds) ||
        !quadPatternMatrix(draw, pattern)) {
        return;
    }
    cairo_t* cr = current().cr;
    cairo_set_matrix(cr, &device);
    cairo_rectangle(cr, 0, 0, draw.width, draw.height);
    fillWithTexture(draw, *texture, draw.source, pattern);
    markDirty(bounds);
}

void CairoRenderer::drawPolygon(const TextureDraw& draw, const RenderPoint* points,
                                std::size_t count) {
    CairoTexture* texture = textureOf(draw);
    cairo_matrix_t device;
    cairo_matrix_t pattern;
    Box bounds;
    if (texture == nullptr || count < 3 || invisible(draw.opacity) ||
        !prepare(draw.transform, draw.width, draw.height, device, bounds) ||
        !quadPatternMatrix(draw, pattern)) {
        return;
    }
    cairo_t* cr = current().cr;
    cairo_set_matrix(cr, &device);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < count; ++i) {
        cairo_line_to(cr, points[i].x, points[i].y);
    }
    cairo_close_path(cr);
    fillWithTexture(draw, *texture, draw.source, pattern);
    markDirty(bounds);
}

void CairoRenderer::drawTriangles(const TextureDraw& draw, const MeshVertex* vertices,
                                  std::size_t count) {
    CairoTexture* texture = textureOf(draw);
    cairo_matrix_t device;
    Box bounds;
    if (texture == nullptr || count < 3 || invisible(draw.opacity)) {
        return;
    }
    float u0 = vertices[0].u, v0 = vertices[0].v, u1 = u0, v1 = v0;
    Box local{vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (std::size_t i = 1; i < count; ++i) {
        u0 = std::min(u0, vertices[i].u);
        u1 = std::max(u1, vertices[i].u);
        v0 = std::min(v0, vertices[i].v);
        v1 = std::max(v1, vertices[i].v);
        local.x0 = std::min(local.x0, vertices[i].x);
        local.x1 = std::max(local.x1, vertices[i].x);
        local.y0 = std::min(local.y0, vertices[i].y);
        local.y1 = std::max(local.y1, vertices[i].y);
    }
    if (!prepareBox(draw.transform, local, device, bounds)) {
        return;
    }
    cairo_t* cr = current().cr;
    cairo_set_matrix(cr, &device);
    // Neighbouring triangles share edges: without antialiasing each pixel belongs to
    // exactly one of them, so no seams show.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const PixelRect region{u0, v0, u1 - u0, v1 - v0};
    for (std::size_t i = 0; i + 2 < count; i += 3) {
        const MeshVertex& p0 = vertices[i];
        const MeshVertex& p1 = vertices[i + 1];
        const MeshVertex& p2 = vertices[i + 2];
        const double dx1 = p1.x - p0.x, dy1 = p1.y - p0.y;
        const double dx2 = p2.x - p0.x, dy2 = p2.y - p0.y;
        const double det = dx1 * dy2 - dx2 * dy1;
        if (!(std::fabs(det) > 1e-9)) {
            continue;
        }
        const double du1 = p1.u - p0.u, dv1 = p1.v - p0.v;
        const double du2 = p2.u - p0.u, dv2 = p2.v - p0.v;
        const double a = (du1 * dy2 - du2 * dy1) / det;
        const double b = (du2 * dx1 - du1 * dx2) / det;
        const double c = (dv1 * dy2 - dv2 * dy1) / det;
        const double d = (dv2 * dx1 - dv1 * dx2) / det;
        if (!(std::fabs(a * d - b * c) > 1e-12)) {
            continue;
        }
        cairo_matrix_t pattern;
        cairo_matrix_init(&pattern, a, c, b, d, p0.u - a * p0.x - b * p0.y,
                          p0.v - c * p0.x - d * p0.y);
        cairo_move_to(cr, p0.x, p0.y);
        cairo_line_to(cr, p1.x, p1.y);
        cairo_line_to(cr, p2.x, p2.y);
        cairo_close_path(cr);
        fillWithTexture(draw, *texture, region, pattern);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    markDirty(bounds);
}

void CairoRenderer::drawRect(const Matrix2D& transform, float width, float height,
                             ColorRGBA color) {
    cairo_matrix_t device;
    Box bounds;
    if (color.a == 0 || !prepare(transform, width, height, device, bounds)) {
        return;
    }
    cairo_t* cr = current().cr;
    cairo_set_matrix(cr, &device);
    cairo_rectangle(cr, 0, 0, width, height);
    setSource(cr, color);
    cairo_fill(cr);
    markDirty(bounds);
}

CairoRenderer::Layer& CairoRenderer::acquireLayer(int width, int height) {
    for (auto& layer : _layers) {
        if (!layer->inUse && layer->width == width && layer->height == height) {
            layer->inUse = true;
            return *layer;
        }
    }
    auto layer = std::make_unique<Layer>();
    layer->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    layer->cr = cairo_create(layer->surface);
    layer->pattern = cairo_pattern_create_for_surface(layer->surface);
    cairo_pattern_set_filter(layer->pattern, CAIRO_FILTER_NEAREST);
    layer->width = width;
    layer->height = height;
    layer->inUse = true;
    _layers.push_back(std::move(layer));
    return *_layers.back();
}

namespace {

struct PixelBox {
    int x0, y0, x1, y1;
};

template <typename BoxT> PixelBox pixelBox(const BoxT& box, int width, int height) {
    return {std::clamp(static_cast<int>(std::floor(box.x0)), 0, width),
            std::clamp(static_cast<int>(std::floor(box.y0)), 0, height),
            std::clamp(static_cast<int>(std::ceil(box.x1)), 0, width),
            std::clamp(static_cast<int>(std::ceil(box.y1)), 0, height)};
}

} // namespace

void CairoRenderer::pushLayer(Layer& layer, const Box& clip) {
    if (!layer.dirty.empty()) {
        const PixelBox box = pixelBox(layer.dirty, layer.width, layer.height);
        cairo_surface_flush(layer.surface);
        std::uint8_t* data = cairo_image_surface_get_data(layer.surface);
        const int stride = cairo_image_surface_get_stride(layer.surface);
        for (int y = box.y0; y < box.y1; ++y) {
            std::memset(data + y * stride + box.x0 * 4, 0,
                        static_cast<std::size_t>(box.x1 - box.x0) * 4);
        }
        cairo_surface_mark_dirty_rectangle(layer.surface, box.x0, box.y0, box.x1 - box.x0,
                                           box.y1 - box.y0);
        layer.dirty = {};
    }
    Context ctx;
    ctx.cr = layer.cr;
    ctx.surface = layer.surface;
    ctx.width = layer.width;
    ctx.height = layer.height;
    ctx.view = current().view;
    ctx.clip = clip;
    ctx.dirty = &layer.dirty;
    _contexts.push_back(ctx);
}

void CairoRenderer::beginMask(float alphaThreshold) {
    Mask mask;
    mask.threshold = alphaThreshold;
    mask.parentDepth = _contexts.size() - 1;
    const Box clip = current().clip;
    mask.stencil = &acquireLayer(current().width, current().height);
    pushLayer(*mask.stencil, clip);
    _masks.push_back(mask);
}

void CairoRenderer::endMaskStencil() {
    if (_masks.empty() || _masks.back().content != nullptr ||
        _contexts.size() != _masks.back().parentDepth + 2) {
        log("renderer: endMaskStencil without a matching beginMask");
        return;
    }
    Mask& mask = _masks.back();
    const Box parentClip = _contexts[mask.parentDepth].clip;
    const Box& drawn = mask.stencil->dirty;
    mask.stencilBox = {std::max(drawn.x0, parentClip.x0), std::max(drawn.y0, parentClip.y0),
                       std::min(drawn.x1, parentClip.x1), std::min(drawn.y1, parentClip.y1)};
    if (mask.stencilBox.empty()) {
        mask.stencilBox = {};
    }
    _contexts.pop_back();
    mask.content = &acquireLayer(current().width, current().height);
    pushLayer(*mask.content, mask.stencilBox);
}

void CairoRenderer::endMask() {
    if (_masks.empty() || _masks.back().content == nullptr ||
        _contexts.size() != _masks.back().parentDepth + 2) {
        log("renderer: endMask without a matching endMaskStencil");
        return;
    }
    const Mask mask = _masks.back();
    _masks.pop_back();
    _contexts.pop_back();
    mask.stencil->inUse = false;
    mask.content->inUse = false;

    const Box& drawn = mask.content->dirty;
    const Box area{std::max(drawn.x0, mask.stencilBox.x0), std::max(drawn.y0, mask.stencilBox.y0),
                   std::min(drawn.x1, mask.stencilBox.x1), std::min(drawn.y1, mask.stencilBox.y1)};
    if (drawn.empty() || area.empty()) {
        return;
    }
    Layer& stencil = *mask.stencil;
    const PixelBox box = pixelBox(area, stencil.width, stencil.height);
    const std::uint32_t limit = mask.threshold >= 1.0f || !(mask.threshold > 0.0f)
                                    ? 0u
                                    : static_cast<std::uint32_t>(mask.threshold * 255.0f);
    cairo_surface_flush(stencil.surface);
    std::uint8_t* data = cairo_image_surface_get_data(stencil.surface);
    const int stride = cairo_image_surface_get_stride(stencil.surface);
    for (int y = box.y0; y < box.y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = box.x0; x < box.x1; ++x) {
            row[x] = (row[x] >> 24) > limit ? 0xFF000000u : 0u;
        }
    }
    cairo_surface_mark_dirty_rectangle(stencil.surface, box.x0, box.y0, box.x1 - box.x0,
                                       box.y1 - box.y0);

    cairo_t* cr = current().cr;
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_clip(cr);
    cairo_set_source(cr, mask.content->pattern);
    cairo_mask(cr, stencil.pattern);
    cairo_reset_clip(cr);
    markDirty(area);
}

void CairoRenderer::pushTarget(const std::shared_ptr<RendererTexture>& target,
                               const Viewport& view) {
    if (!target || target->backend() != &CairoTexture::kBackend) {
        log("renderer: pushTarget needs a target made by this renderer");
        return;
    }
    auto& texture = static_cast<CairoTexture&>(*target);
    Context ctx;
    ctx.cr = texture.beginDrawing();
    ctx.surface = texture.surface();
    ctx.width = texture.width();
    ctx.height = texture.height();
    ctx.view = view;
    ctx.clip = {0, 0, static_cast<float>(ctx.width), static_cast<float>(ctx.height)};
    ctx.target = target;
    cairo_reset_clip(ctx.cr);
    _contexts.push_back(ctx);
}

void CairoRenderer::popTarget() {
    if (_contexts.size() < 2 || !current().target) {
        log("renderer: popTarget without a matching pushTarget");
        return;
    }
    cairo_surface_flush(current().surface);
    _contexts.pop_back();
}

PixelView CairoRenderer::framebufferPixels() const {
    cairo_surface_flush(_framebuffer);
    return {cairo_image_surface_get_data(_framebuffer), _width, _height,
            cairo_image_surface_get_stride(_framebuffer), PixelLayout::PremultipliedArgb32};
}

Image CairoRenderer::framebufferImage() const {
    const PixelView view = framebufferPixels();
    return Image::fromPremultipliedArgb32(view.pixels, view.width, view.height, view.stride);
}

} // namespace engine
