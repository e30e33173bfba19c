/*
 * Draws textured quads, polygons, meshes and plain rectangles into image surfaces through cairo
 * and pixman. Draw calls go to the top of a stack of contexts: the framebuffer lies at the bottom,
 * and masks and render targets push their own and must be closed in reverse order. A draw is first
 * mapped to device pixels and cut to the context's clip. Quads are then composited by pixman,
 * directly or by way of a kept picture, while the other shapes are filled by cairo. Mask layers
 * record the area drawn on, which limits later clearing and blending.
 */
#include "engine/renderer/CairoRenderer.h"

#include "engine/base/Log.h"
#include "engine/renderer/CairoTexture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Goes from local units through m and the view to device pixels. Cairo's y runs down, so the y
// terms are negated and measured from the target's height: with height 800, scale 2 and no offset,
// y = 100 lands on row 600. The arguments of cairo_matrix_init come in the order xx, yx, xy, yy,
// x0, y0.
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

// Caps the upper end alone; the draw calls have turned away values near or below zero through
// invisible before they get here.
float clampedOpacity(float opacity) {
    return opacity > 1.0f ? 1.0f : opacity;
}

bool invisible(float opacity) {
    // Anything under half of one 8-bit step, about 0.00196, counts as invisible. The negated
    // comparison makes NaN invisible too.
    return !(opacity * 255.0f >= 0.5f);
}

} // namespace

namespace {

// Rounds outwards so that partly touched pixels are included: 2.3 to 5.1 becomes 2 to 6, with the
// end exclusive. Clamping to the surface keeps the loops that write pixel memory from these boxes
// within its rows.
template <typename BoxT> CairoRenderer::PixelBox pixelBox(const BoxT& box, int width, int height) {
    return {std::clamp(static_cast<int>(std::floor(box.x0)), 0, width),
            std::clamp(static_cast<int>(std::floor(box.y0)), 0, height),
            std::clamp(static_cast<int>(std::ceil(box.x1)), 0, width),
            std::clamp(static_cast<int>(std::ceil(box.y1)), 0, height)};
}

} // namespace

CairoRenderer::CairoRenderer(int frameWidth, int frameHeight)
    : _width(std::max(1, frameWidth)), _height(std::max(1, frameHeight)) {
    _framebuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, _width, _height);
    _cr = cairo_create(_framebuffer);
    _framebufferImage = imageOf(_framebuffer);
    // A repeating one-pixel mask that reads _coverageBits in place: writing that member changes
    // the coverage of the next composite without making a new image.
    _coverage = pixman_image_create_bits(PIXMAN_a8, 1, 1, &_coverageBits, 4);
    pixman_image_set_repeat(_coverage, PIXMAN_REPEAT_NORMAL);
    Context frame;
    frame.cr = _cr;
    frame.surface = _framebuffer;
    frame.image = _framebufferImage;
    frame.width = _width;
    frame.height = _height;
    frame.clip = {0, 0, static_cast<float>(_width), static_cast<float>(_height)};
    _contexts.reserve(16);
    // This entry stays at index 0 for the renderer's whole life; setViewport and unwind rely on
    // it.
    _contexts.push_back(frame);
    _masks.reserve(8);
}

CairoRenderer::~CairoRenderer() {
    // Contexts borrow the cairo objects freed below but share ownership of render targets, so
    // dropping them first releases any target still pushed.
    _contexts.clear();
    for (auto& layer : _layers) {
        pixman_image_unref(layer->image);
        cairo_pattern_destroy(layer->pattern);
        cairo_destroy(layer->cr);
        cairo_surface_destroy(layer->surface);
    }
    // The coverage mask is made by the first turned quad that needs it, so it may not exist here.
    // As with the layers, the image goes before the surface whose pixels it shares.
    if (_coverageMask) {
        pixman_image_unref(_coverageImage);
        cairo_destroy(_coverageContext);
        cairo_surface_destroy(_coverageMask);
    }
    pixman_image_unref(_coverage);
    pixman_image_unref(_framebufferImage);
    cairo_destroy(_cr);
    cairo_surface_destroy(_framebuffer);
}

void CairoRenderer::setViewport(const Viewport& view) {
    _view = view;
    // Reaches the framebuffer's context alone. Open layers keep the view they copied when pushed,
    // and targets keep the one passed to pushTarget.
    _contexts.front().view = view;
}

Matrix2D CairoRenderer::targetTransform() const {
    const Context& ctx = current();
    const float s = ctx.view.scale;
    // The same mapping as deviceMatrix with an identity transform, for callers that need points of
    // the current target in pixels.
    return {s, 0, 0, -s, ctx.view.offsetX, static_cast<float>(ctx.height) - ctx.view.offsetY};
}

void CairoRenderer::beginFrame(ColorRGBA color) {
    // Has to come before the clear, which works on the current context: with a layer left open the
    // colour would go there and not to the framebuffer.
    unwind();
    _pictures.nextFrame();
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
    // Drops everything above the framebuffer. The masks are discarded with it, so their layers
    // must be marked free here, or they would stay taken and acquireLayer would make new ones.
    _contexts.resize(1);
    _masks.clear();
    for (auto& layer : _layers) {
        layer->inUse = false;
    }
}

void CairoRenderer::clear(ColorRGBA color) {
    Context& ctx = current();
    cairo_identity_matrix(ctx.cr);
    // SOURCE replaces pixels instead of blending, so a translucent colour also wipes what was
    // there. OVER must be put back, since the other draw calls expect it. In a layer the cairo
    // clip limits the paint, which is why the context's clip is what gets marked dirty.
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

// Computes the device matrix and the part of the box's device bounds that lies inside the clip.
// False means nothing to draw: an empty box, a flattened or non-finite transform, or a box outside
// the clip. Because bounds are cut to the clip, the dirty areas built from them stay inside it as
// well.
bool CairoRenderer::prepareBox(const Matrix2D& transform, const Box& local, cairo_matrix_t& device,
                               Box& bounds) const {
    if (local.empty()) {
        return false;
    }
    const Context& ctx = current();
    device = deviceMatrix(ctx.view, ctx.height, transform);
    const double det = device.xx * device.yy - device.xy * device.yx;
    // Cairo puts a context into a lasting error state when given a matrix it cannot invert, so
    // such transforms are turned away here. Written as a negated comparison, the test also catches
    // NaN.
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det)) {
        return false;
    }
    const double xs[4] = {local.x0, local.x1, local.x0, local.x1};
    const double ys[4] = {local.y0, local.y0, local.y1, local.y1};
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    // Under rotation or mirroring any corner can be the extreme one, so all four are mapped.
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
    // Comparing the backend tag is what makes the static_cast below valid. The draw calls treat
    // null as nothing to draw.
    if (draw.texture == nullptr || draw.texture->backend() != &CairoTexture::kBackend) {
        return nullptr;
    }
    return static_cast<CairoTexture*>(const_cast<RendererTexture*>(draw.texture));
}

void CairoRenderer::markDirty(const Box& bounds) {
    // Mask layers alone set this pointer; for the framebuffer and pushed targets there is nothing
    // to record. The area grows to the union of the boxes drawn, which pushLayer later erases and
    // endMask uses to bound its work.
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

// Fills the path already built on the current context and uses it up. The caller must set the
// context's matrix first, because cairo ties a pattern to the user space in force when it becomes
// the source.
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
    // cairo_fill takes no opacity, so the path becomes a clip and the pattern is painted through
    // it. The restore removes that clip again for later draws.
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, opacity);
    cairo_restore(cr);
}

namespace {

// Local box -> texture pixels: the top edge of the box shows the top row of the region.
bool quadPatternMatrix(const TextureDraw& draw, cairo_matrix_t& out) {
    const PixelRect& s = draw.source;
    if (!(s.width > 0.0f) || !(s.height > 0.0f)) {
        return false;
    }
    // Source (10, 20) sized 30 by 40, drawn 60 by 80, gives factors 0.5 and -0.5: local (0, 0)
    // maps to texture (10, 60) and local (60, 80) to (40, 20).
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
    // The order of the tests matters: prepare refuses an empty box before quadPatternMatrix
    // divides by the width and height.
    if (texture == nullptr || invisible(draw.opacity) ||
        !prepare(draw.transform, draw.width, draw.height, device, bounds) ||
        !quadPatternMatrix(draw, pattern)) {
        return;
    }
    // Pixman walks destination pixels and asks where each lies in the source, so the map runs
    // backwards: device to local by the inverse, then local to texture. cairo_matrix_multiply
    // applies its first operand first. The inverse exists because prepare has rejected singular
    // matrices.
    cairo_matrix_t toTexture = device;
    cairo_matrix_invert(&toTexture);
    cairo_matrix_multiply(&toTexture, &toTexture, &pattern);
    const Context& ctx = current();
    const Canvas canvas{ctx.surface, ctx.image, pixelBox(ctx.clip, ctx.width, ctx.height)};
    if (!drawKept(canvas, draw, *texture, device, toTexture)) {
        composite(canvas, draw, *texture, device, toTexture);
    }
    markDirty(bounds);
}

namespace {

// A side of a box in cairo's 24.8 fixed point, cut at whole pixels: up to three runs of pixels,
// each with the share of its pixels the side covers (256 for whole pixels).
struct Runs {
    // The first count entries are valid. runsOf adds them in ascending order without overlap, so
    // no pixel is blended twice, and adds at most three, which is all the arrays hold.
    int start[3];
    int end[3];
    int share[3];
    int count = 0;

    void add(int from, int to, int part) {
        start[count] = from;
        end[count] = to;
        share[count] = part;
        ++count;
    }
};

int toFixed(double v) {
    // Cairo rounds to the nearest 1/256, halves to even.
    return static_cast<int>(std::nearbyint(v * 256.0));
}

// From 2.25 to 5.5 is 576 to 1408 in fixed point: pixel 2 with share 192, pixels 3 and 4 with 256,
// pixel 5 with 128. A side within one pixel gives a single run of hi - lo, and a side of zero
// length gives none. The ends may come in either order, which rows need because the y flip makes
// the scale negative for an upright quad.
Runs runsOf(double from, double to) {
    const int lo = toFixed(std::min(from, to));
    const int hi = toFixed(std::max(from, to));
    int first = lo >> 8;
    const int last = hi >> 8;
    Runs runs;
    if (last > first) {
        if (lo & 255) {
            runs.add(first, first + 1, 256 - (lo & 255));
            ++first;
        }
        if (last > first) {
            runs.add(first, last, 256);
        }
        if (hi & 255) {
            runs.add(last, last + 1, hi & 255);
        }
    } else if (hi > lo) {
        runs.add(first, first + 1, hi - lo);
    }
    return runs;
}

pixman_fixed_t pixmanFixed(double v) {
    return static_cast<pixman_fixed_t>(std::lround(v * 65536.0));
}

// Sets up the texture's picture for compositing: bilinear, edges padded, and the map from
// device pixels to texture pixels.
pixman_image_t* prepareSource(CairoTexture& texture, const TextureDraw& draw,
                              const cairo_matrix_t& toTexture) {
    // Pixman takes 16.16 fixed point, so 0.5 becomes 32768. The transform is stored on the image
    // itself and would otherwise linger from an earlier draw, so each composite sets it anew.
    const pixman_transform_t transform = {
        {{pixmanFixed(toTexture.xx), pixmanFixed(toTexture.xy), pixmanFixed(toTexture.x0)},
         {pixmanFixed(toTexture.yx), pixmanFixed(toTexture.yy), pixmanFixed(toTexture.y0)},
         {0, 0, pixman_fixed_1}}};
    pixman_image_t* source = texture.image(draw.tint, draw.source);
    pixman_image_set_transform(source, &transform);
    pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    return source;
}

bool isWhole(double v) {
    return v == std::floor(v);
}

// Keys hold the exact bit pattern of a float, so the smallest change in a value gives a different
// key.
std::uint32_t bitsOf(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

} // namespace

// Tries to draw the quad from a picture rendered once and copied afterwards. False means nothing
// was drawn and the caller must composite the quad itself.
bool CairoRenderer::drawKept(const Canvas& canvas, const TextureDraw& draw, CairoTexture& texture,
                             const cairo_matrix_t& device, const cairo_matrix_t& toTexture) {
    // A plain copy of texture pixels is as cheap as copying a kept picture.
    if (toTexture.xx == 1 && toTexture.yy == 1 && toTexture.xy == 0 && toTexture.yx == 0 &&
        isWhole(toTexture.x0) && isWhole(toTexture.y0)) {
        return false;
    }
    // The box of the whole quad, unlike the clipped bounds in drawQuad: a kept picture has to hold
    // all of it, since a later draw may be cut off elsewhere.
    double x0 = device.x0, x1 = device.x0, y0 = device.y0, y1 = device.y0;
    for (const auto& [u, v] :
         {std::pair{draw.width, 0.0f}, {0.0f, draw.height}, {draw.width, draw.height}}) {
        const double x = device.xx * u + device.xy * v + device.x0;
        const double y = device.yx * u + device.yy * v + device.y0;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const double left = std::floor(x0);
    const double top = std::floor(y0);
    const int width = static_cast<int>(std::ceil(x1) - left);
    const int height = static_cast<int>(std::ceil(y1) - top);

    // The key must hold everything that affects the picture's pixels; leaving out a value would
    // show the result of a different draw. Opacity is clamped first, so 1.0 and 1.5 share a
    // picture.
    QuadPictures::Key key;
    key.texture = texture.serial();
    key.generation = texture.generation();
    const PixelRect& s = draw.source;
    key.source[0] = bitsOf(s.x);
    key.source[1] = bitsOf(s.y);
    key.source[2] = bitsOf(s.width);
    key.source[3] = bitsOf(s.height);
    key.size[0] = bitsOf(draw.width);
    key.size[1] = bitsOf(draw.height);
    key.tint = draw.tint.key();
    key.opacity = bitsOf(clampedOpacity(draw.opacity));
    key.linear[0] = bitsOf(static_cast<float>(device.xx));
    key.linear[1] = bitsOf(static_cast<float>(device.yx));
    key.linear[2] = bitsOf(static_cast<float>(device.xy));
    key.linear[3] = bitsOf(static_cast<float>(device.yy));
    // Within 1/1024 pixel a quad lands alike.
    key.offsetX = static_cast<std::int32_t>(std::lround((device.x0 - left) * 1024.0));
    // Just the position relative to the picture's corner counts, so a move by whole pixels finds
    // the same picture: an origin at 10.25 with left 10 and one at 37.25 with left 37 both give
    // 256.
    key.offsetY = static_cast<std::int32_t>(std::lround((device.y0 - top) * 1024.0));

    QuadPictures::Picture* picture = nullptr;
    const QuadPictures::Answer answer = _pictures.find(key, width, height, picture);
    if (answer == QuadPictures::Answer::DrawDirectly) {
        return false;
    }
    const int px = static_cast<int>(left);
    const int py = static_cast<int>(top);
    if (answer == QuadPictures::Answer::Fill) {
        // Sampled at the very device positions, so that the picture equals a direct draw.
        const Canvas own{
            picture->surface, picture->image, {px, py, px + width, py + height}, px, py};
        composite(own, draw, texture, device, toTexture);
    }
    // The picture may reach past the clip. The visible part is copied, starting inside the picture
    // at cx0 - px and cy0 - py. Opacity and edge coverage are already in its pixels, so no mask is
    // passed.
    const int cx0 = std::max(px, canvas.clip.x0);
    const int cy0 = std::max(py, canvas.clip.y0);
    const int cx1 = std::min(px + width, canvas.clip.x1);
    const int cy1 = std::min(py + height, canvas.clip.y1);
    if (cx1 > cx0 && cy1 > cy0) {
        // Pixman writes the surface's memory behind cairo's back: cairo must flush its pending
        // drawing before that and be told of the changed rectangle after it. The other composites
        // here follow the same pattern.
        cairo_surface_flush(canvas.surface);
        pixman_image_composite32(PIXMAN_OP_OVER, picture->image, nullptr, canvas.image, cx0 - px,
                                 cy0 - py, 0, 0, cx0, cy0, cx1 - cx0, cy1 - cy0);
        cairo_surface_mark_dirty_rectangle(canvas.surface, cx0, cy0, cx1 - cx0, cy1 - cy0);
    }
    return true;
}

void CairoRenderer::composite(const Canvas& canvas, const TextureDraw& draw, CairoTexture& texture,
                              const cairo_matrix_t& device, const cairo_matrix_t& toTexture) {
    // Without the cross terms the edges run along the pixel grid, and coverage is just row share
    // times column share. A quarter turn also has cross terms and takes the general route.
    if (device.xy == 0 && device.yx == 0) {
        compositeAxisAligned(canvas, draw, texture, device, toTexture);
    } else {
        compositeTurned(canvas, draw, texture, device, toTexture);
    }
}

void CairoRenderer::compositeAxisAligned(const Canvas& canvas, const TextureDraw& draw,
                                         CairoTexture& texture, const cairo_matrix_t& device,
                                         const cairo_matrix_t& toTexture) {
    const PixelBox& clip = canvas.clip;
    // Cutting both sides into runs splits the quad into at most nine blocks of constant coverage:
    // corners, edges and the inside. Each block needs a single composite with a uniform mask.
    const Runs columns = runsOf(device.x0, device.x0 + device.xx * draw.width);
    const Runs rows = runsOf(device.y0, device.y0 + device.yy * draw.height);

    pixman_image_t* source = prepareSource(texture, draw, toTexture);

    const float opacity = clampedOpacity(draw.opacity);
    // Scales opacity to 0 to 255 by way of 16 bits: 0.5 gives 32768, and shifting by 8 leaves 128.
    const int alpha = opacity >= 1.0f ? 255 : static_cast<int>(opacity * 65535.0f + 0.5f) >> 8;
    cairo_surface_flush(canvas.surface);
    for (int r = 0; r < rows.count; ++r) {
        const int y0 = std::max(rows.start[r], clip.y0);
        const int y1 = std::min(rows.end[r], clip.y1);
        if (y1 <= y0) {
            continue;
        }
        const int rowShare = rows.share[r];
        for (int c = 0; c < columns.count; ++c) {
            const int x0 = std::max(columns.start[c], clip.x0);
            const int x1 = std::min(columns.end[c], clip.x1);
            if (x1 <= x0) {
                continue;
            }
            const int share = columns.share[c];
            // Shares go up to 256 but a mask byte to 255. For a whole column the subtraction turns
            // 256 into 255 and leaves smaller shares alone; otherwise the two are multiplied, so
            // 128 by 128 gives 64.
            int coverage = share == 256 ? rowShare - (rowShare >> 8) : rowShare * share >> 8;
            if (alpha < 255) {
                // A rounded division by 255 without dividing: coverage 255 and alpha 128 give t =
                // 32767, and (127 + 32767) >> 8 = 128.
                const int t = coverage * alpha + 0x7f;
                coverage = ((t >> 8) + t) >> 8;
            }
            if (coverage <= 0) {
                continue;
            }
            // Full coverage needs no mask. Otherwise the shared one-pixel mask takes this block's
            // value, which pixman uses up in the call below, before the next block overwrites it.
            pixman_image_t* mask = nullptr;
            if (coverage < 255) {
                _coverageBits = static_cast<std::uint32_t>(coverage);
                mask = _coverage;
            }
            // Source positions stay in device pixels because the image's transform expects them.
            // The canvas origin is subtracted for the destination alone, which lets the same code
            // fill a kept picture.
            pixman_image_composite32(PIXMAN_OP_OVER, source, mask, canvas.image, x0, y0, 0, 0,
                                     x0 - canvas.originX, y0 - canvas.originY, x1 - x0, y1 - y0);
        }
    }
    cairo_surface_mark_dirty_rectangle(canvas.surface, clip.x0 - canvas.originX,
                                       clip.y0 - canvas.originY, clip.x1 - clip.x0,
                                       clip.y1 - clip.y0);
}

// Handles rotated and skewed quads in two steps: cairo draws the quad's shape into an alpha mask,
// then pixman composites the texture through it. Work is limited to the quad's pixel box inside
// the clip.
void CairoRenderer::compositeTurned(const Canvas& canvas, const TextureDraw& draw,
                                    CairoTexture& texture, const cairo_matrix_t& device,
                                    const cairo_matrix_t& toTexture) {
    Box quad{static_cast<float>(device.x0), static_cast<float>(device.y0),
             static_cast<float>(device.x0), static_cast<float>(device.y0)};
    for (const auto& [u, v] :
         {std::pair{draw.width, 0.0f}, {0.0f, draw.height}, {draw.width, draw.height}}) {
        const auto x = static_cast<float>(device.xx * u + device.xy * v + device.x0);
        const auto y = static_cast<float>(device.yx * u + device.yy * v + device.y0);
        quad = {std::min(quad.x0, x), std::min(quad.y0, y), std::max(quad.x1, x),
                std::max(quad.y1, y)};
    }
    const PixelBox& clip = canvas.clip;
    const PixelBox box{std::max(static_cast<int>(std::floor(quad.x0)), clip.x0),
                       std::max(static_cast<int>(std::floor(quad.y0)), clip.y0),
                       std::min(static_cast<int>(std::ceil(quad.x1)), clip.x1),
                       std::min(static_cast<int>(std::ceil(quad.y1)), clip.y1)};
    const int width = box.x1 - box.x0;
    const int height = box.y1 - box.y0;
    if (width <= 0 || height <= 0) {
        return;
    }
    if (width > _coverageWidth || height > _coverageHeight) {
        // Taking the larger value on each side means the mask grows and does not shrink: 300 by 50
        // followed by 40 by 200 makes it 300 by 200, which then serves both.
        resizeCoverageMask(std::max(width, _coverageWidth), std::max(height, _coverageHeight));
    }
    // The quad's coverage by cairo's own rasteriser, times its opacity.
    cairo_surface_flush(_coverageMask);
    std::uint8_t* bits = cairo_image_surface_get_data(_coverageMask);
    const int stride = cairo_image_surface_get_stride(_coverageMask);
    // The mask still holds the previous quad, so the corner about to be used is zeroed by hand.
    // The rest can stay, as the composite reads no further than width and height.
    for (int y = 0; y < height; ++y) {
        std::memset(bits + y * stride, 0, static_cast<std::size_t>(width));
    }
    cairo_surface_mark_dirty_rectangle(_coverageMask, 0, 0, width, height);
    cairo_matrix_t local = device;
    // Moves the quad so that the corner of its box falls on the mask's pixel (0, 0). The mask
    // offset in the composite is therefore zero, while the source offset remains the device
    // position.
    local.x0 -= box.x0;
    local.y0 -= box.y0;
    cairo_set_matrix(_coverageContext, &local);
    cairo_rectangle(_coverageContext, 0, 0, draw.width, draw.height);
    cairo_set_source_rgba(_coverageContext, 0, 0, 0, clampedOpacity(draw.opacity));
    cairo_fill(_coverageContext);
    cairo_surface_flush(_coverageMask);

    pixman_image_t* source = prepareSource(texture, draw, toTexture);
    cairo_surface_flush(canvas.surface);
    pixman_image_composite32(PIXMAN_OP_OVER, source, _coverageImage, canvas.image, box.x0, box.y0,
                             0, 0, box.x0 - canvas.originX, box.y0 - canvas.originY, width, height);
    cairo_surface_mark_dirty_rectangle(canvas.surface, box.x0 - canvas.originX,
                                       box.y0 - canvas.originY, width, height);
}

void CairoRenderer::resizeCoverageMask(int width, int height) {
    if (_coverageMask) {
        pixman_image_unref(_coverageImage);
        cairo_destroy(_coverageContext);
        cairo_surface_destroy(_coverageMask);
    }
    _coverageMask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    _coverageContext = cairo_create(_coverageMask);
    _coverageImage = imageOf(_coverageMask);
    _coverageWidth = width;
    _coverageHeight = height;
}

// The points use the local units of draw.width and draw.height. Both the visibility test and the
// dirty area come from that full box and not from the points, so the points must lie within it.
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

// Vertices come in groups of three, each group its own triangle; one or two left over at the end
// are not drawn. The u and v values are in texture pixels, and positions are in local units.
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
    // One region spanning the texture coordinates of the whole mesh is passed for each triangle,
    // so texture.pattern gets the same arguments throughout.
    const PixelRect region{u0, v0, u1 - u0, v1 - v0};
    for (std::size_t i = 0; i + 2 < count; i += 3) {
        const MeshVertex& p0 = vertices[i];
        const MeshVertex& p1 = vertices[i + 1];
        const MeshVertex& p2 = vertices[i + 2];
        const double dx1 = p1.x - p0.x, dy1 = p1.y - p0.y;
        const double dx2 = p2.x - p0.x, dy2 = p2.y - p0.y;
        const double det = dx1 * dy2 - dx2 * dy1;
        // A triangle without area covers nothing, and det is the divisor below.
        if (!(std::fabs(det) > 1e-9)) {
            continue;
        }
        const double du1 = p1.u - p0.u, dv1 = p1.v - p0.v;
        const double du2 = p2.u - p0.u, dv2 = p2.v - p0.v;
        // Solves for the affine map that takes the two edges from p0 to their texture edges. With
        // edges (10, 0) and (0, 10) mapped to (20, 0) and (0, 20), det is 100, a and d are 2, and
        // b and c are 0.
        const double a = (du1 * dy2 - du2 * dy1) / det;
        const double b = (du2 * dx1 - du1 * dx2) / det;
        const double c = (dv1 * dy2 - dv2 * dy1) / det;
        const double d = (dv2 * dx1 - dv1 * dx2) / det;
        // Texture points on one line give a matrix without an inverse, which cairo does not accept
        // for a pattern.
        if (!(std::fabs(a * d - b * c) > 1e-12)) {
            continue;
        }
        cairo_matrix_t pattern;
        // The coefficients go in as a, c, b, d because cairo takes the x column before the y
        // column. The offsets are chosen so that p0 maps exactly to its own u and v.
        cairo_matrix_init(&pattern, a, c, b, d, p0.u - a * p0.x - b * p0.y,
                          p0.v - c * p0.x - d * p0.y);
        cairo_move_to(cr, p0.x, p0.y);
        cairo_line_to(cr, p1.x, p1.y);
        cairo_line_to(cr, p2.x, p2.y);
        cairo_close_path(cr);
        fillWithTexture(draw, *texture, region, pattern);
    }
    // The setting stays with the context, so it is put back for later polygons and rectangles.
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

// Returns a free layer of exactly this size or makes one, and marks it as taken, so nested masks
// get layers of their own. Layers live behind unique_ptr: masks and contexts point into them, and
// those pointers must survive growth of the list. The pixels may still be old ones until pushLayer
// erases them.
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
    layer->image = imageOf(layer->surface);
    // Layers have the size of the context they blend into and are drawn back pixel on pixel, so no
    // interpolation is wanted.
    cairo_pattern_set_filter(layer->pattern, CAIRO_FILTER_NEAREST);
    layer->width = width;
    layer->height = height;
    layer->inUse = true;
    _layers.push_back(std::move(layer));
    return *_layers.back();
}

void CairoRenderer::pushLayer(Layer& layer, const Box& clip) {
    // Erasing is put off until the layer is used again and covers just the area drawn on last
    // time, which costs less than clearing a full-size surface for each mask.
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
    // Nothing outside the clip is ever shown, nor cleared for the next use of the layer.
    const PixelBox box = pixelBox(clip, layer.width, layer.height);
    // The clip is set under the identity matrix in whole pixels, so its edges are hard. Clips in
    // cairo intersect, so the one from the previous use has to be reset first.
    cairo_reset_clip(layer.cr);
    cairo_identity_matrix(layer.cr);
    cairo_rectangle(layer.cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_clip(layer.cr);
    Context ctx;
    ctx.cr = layer.cr;
    ctx.surface = layer.surface;
    ctx.image = layer.image;
    ctx.width = layer.width;
    ctx.height = layer.height;
    // The layer shares its parent's view and size, so drawings land on the same pixels as they
    // would in the parent.
    ctx.view = current().view;
    ctx.clip = clip;
    ctx.dirty = &layer.dirty;
    _contexts.push_back(ctx);
}

// Opens a mask: the shape is drawn now, endMaskStencil switches to the content, and endMask blends
// the result into the context below.
void CairoRenderer::beginMask(float alphaThreshold) {
    Mask mask;
    mask.threshold = alphaThreshold;
    // Index of the context under the mask. The mask's own layer sits right above it, so the stack
    // holds parentDepth + 2 entries: with the framebuffer alone the index is 0 and the size
    // becomes 2. Both closing calls test this to notice a context left open in between.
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
    // Content can show just where the stencil has been drawn on, so this box becomes the content
    // layer's clip. If it is empty, prepareBox refuses the content's draws, yet the layer is still
    // pushed so that endMask finds the stack it expects.
    mask.stencilBox = {std::max(drawn.x0, parentClip.x0), std::max(drawn.y0, parentClip.y0),
                       std::min(drawn.x1, parentClip.x1), std::min(drawn.y1, parentClip.y1)};
    if (mask.stencilBox.empty()) {
        mask.stencilBox = {};
    }
    // The stencil has to leave the stack first, so that current is the parent again when the
    // content layer takes its size and view.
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
    // A copy, since pop_back destroys the entry. Everything is popped and released before the
    // early return below, so an empty mask leaves the stack balanced. The layers keep their dirty
    // boxes, from which pushLayer erases them later.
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
    // Alpha must exceed this limit: a threshold of 0.5 gives 127, so 128 passes and 127 does not.
    // Thresholds of 0 or less, 1 or more, or NaN give 0, and every pixel that is not fully
    // transparent passes.
    const std::uint32_t limit = mask.threshold >= 1.0f || !(mask.threshold > 0.0f)
                                    ? 0u
                                    : static_cast<std::uint32_t>(mask.threshold * 255.0f);
    cairo_surface_flush(stencil.surface);
    std::uint8_t* data = cairo_image_surface_get_data(stencil.surface);
    const int stride = cairo_image_surface_get_stride(stencil.surface);
    for (int y = box.y0; y < box.y1; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = box.x0; x < box.x1; ++x) {
            // The top byte of an ARGB32 pixel is its alpha. Each stencil pixel becomes fully
            // opaque or fully clear, so the mask has hard edges.
            row[x] = (row[x] >> 24) > limit ? 0xFF000000u : 0u;
        }
    }
    cairo_surface_mark_dirty_rectangle(stencil.surface, box.x0, box.y0, box.x1 - box.x0,
                                       box.y1 - box.y0);

    cairo_t* cr = current().cr;
    cairo_save(cr);
    // All surfaces involved share one pixel grid, so under the identity matrix content, stencil
    // and parent line up. The save and restore pair keeps this matrix, clip and source away from
    // the parent's later draws.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
    cairo_clip(cr);
    cairo_set_source(cr, mask.content->pattern);
    cairo_mask(cr, stencil.pattern);
    cairo_restore(cr);
    // The parent may itself be a mask layer, which has to learn of the area to blend and erase it
    // later.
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
    ctx.image = texture.image();
    ctx.width = texture.width();
    ctx.height = texture.height();
    ctx.view = view;
    ctx.clip = {0, 0, static_cast<float>(ctx.width), static_cast<float>(ctx.height)};
    // The shared pointer keeps the texture alive while it is being drawn on, and also tells
    // popTarget that this entry is a target and not a mask layer.
    ctx.target = target;
    cairo_reset_clip(ctx.cr);
    _contexts.push_back(ctx);
}

void CairoRenderer::popTarget() {
    // Mask layers carry no target, so a target cannot be popped while a mask opened inside it is
    // still on the stack.
    if (_contexts.size() < 2 || !current().target) {
        log("renderer: popTarget without a matching pushTarget");
        return;
    }
    cairo_surface_flush(current().surface);
    _contexts.pop_back();
}

PixelView CairoRenderer::framebufferPixels() const {
    // Pending drawing has to reach memory before the pixels are read. The view points at the
    // framebuffer itself, so later draws change what it shows and it must not outlive the
    // renderer.
    cairo_surface_flush(_framebuffer);
    return {cairo_image_surface_get_data(_framebuffer), _width, _height,
            cairo_image_surface_get_stride(_framebuffer), PixelLayout::PremultipliedArgb32};
}

Image CairoRenderer::framebufferImage() const {
    const PixelView view = framebufferPixels();
    return Image::fromPremultipliedArgb32(view.pixels, view.width, view.height, view.stride);
}

} // namespace engine
