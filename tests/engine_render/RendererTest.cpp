/*
 * Draws small scenes with the cairo renderer and compares the resulting pixels with values worked
 * out by hand, with plain cairo, or with a second rendering of the same scene. Most tests follow
 * one path: create a texture from an image, begin a frame with a background, draw, end the frame,
 * read the framebuffer back. Design space has its origin at the bottom left while images start at
 * the top row, so the at helper flips y for lookups. The tests also cover state that outlives a
 * draw, such as masks, targets, the tint cache and kept pictures.
 */
#include "PixelHelpers.h"
#include "engine/base/Log.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/renderer/NineSlice.h"
#include "engine/renderer/RadialProgress.h"
#include "engine/renderer/WaveGrid.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace engine;
using testpix::near;

constexpr ColorRGBA kTransparent{0, 0, 0, 0};
constexpr ColorRGBA kBlack{0, 0, 0, 255};

// Shows the whole texture in a box of w by h with its bottom left corner at (x, y). The draw keeps
// a plain pointer, so the texture must live until it has been drawn.
TextureDraw quad(const RendererTexture& texture, float x, float y, float w, float h) {
    TextureDraw draw;
    draw.texture = &texture;
    draw.source = {0, 0, static_cast<float>(texture.width()), static_cast<float>(texture.height())};
    draw.width = w;
    draw.height = h;
    draw.transform = Matrix2D::translation(x, y);
    return draw;
}

// Framebuffer pixel of design point (x, y) with the identity viewport.
std::uint32_t at(const Image& image, int x, int y) {
    // In a frame 30 high, design row 6 is image row 30 - 1 - 6 = 23.
    return image.pixel(x, image.height() - 1 - y);
}

TEST(Renderer, NoBorderViewportScalesByTheLargerRatioAndCentres) {
    // For 480 x 854 the ratios are 0.8 and 1, so the scale is 1 and the 120 surplus units are
    // split as (480 - 600) / 2 = -60. For 900 x 854 the scale is 1.5 and the height overshoots,
    // giving (854 - 1281) / 2 = -213.5.
    struct Case {
        int w, h;
        float scale, offsetX, offsetY;
    } cases[] = {
        {600, 854, 1.0f, 0, 0},
        {480, 854, 1.0f, -60, 0},
        {1200, 1708, 2.0f, 0, 0},
        {900, 854, 1.5f, 0, (854 - 854 * 1.5f) / 2},
    };
    for (const Case& c : cases) {
        const Viewport view = Viewport::noBorder(c.w, c.h, 600, 854);
        EXPECT_FLOAT_EQ(view.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(view.offsetX, c.offsetX) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(view.offsetY, c.offsetY) << c.w << "x" << c.h;
    }
}

TEST(Renderer, QuadLandsWithOriginBottomLeftAndTextureUpright) {
    CairoRenderer renderer(40, 30);
    Image picture = testpix::solid(4, 2, 0, 0, 255);
    testpix::fillRect(picture, 0, 0, 4, 1, 0xFF0000FF); // top row red
    auto texture = renderer.createTexture(picture);
    renderer.beginFrame(kBlack);
    renderer.drawQuad(quad(*texture, 10, 5, 4, 2));
    renderer.endFrame();
    const Image frame = renderer.framebufferImage();
    // The quad covers columns 10 to 13 and design rows 5 and 6. The picture's top row must land on
    // the higher one, row 6, and the pixels just outside keep the background.
    EXPECT_EQ(at(frame, 10, 6), 0xFF0000FFu);
    EXPECT_EQ(at(frame, 13, 5), 0x0000FFFFu);
    EXPECT_EQ(at(frame, 9, 5), 0x000000FFu);
    EXPECT_EQ(at(frame, 10, 7), 0x000000FFu);

    // The viewport scales and shifts design points.
    renderer.setViewport({2.0f, 1.0f, 3.0f});
    renderer.beginFrame(kBlack);
    renderer.drawQuad(quad(*texture, 1, 1, 4, 2));
    renderer.endFrame();
    const Image scaled = renderer.framebufferImage();
    EXPECT_EQ(at(scaled, 3, 5), 0x0000FFFFu);
    EXPECT_EQ(at(scaled, 10, 8), 0xFF0000FFu);
    EXPECT_EQ(at(scaled, 11, 8), 0x000000FFu);
}

TEST(Renderer, TintMultipliesTextureColour) {
    // Each channel is texel * tint / 255: C8 is 200, and 200 * 128 / 255 is about 100, or 64 in
    // hex. Alpha is not tinted, so the texel with alpha 0 leaves the frame transparent.
    struct Case {
        std::uint32_t texel;
        Tint tint;
        std::uint32_t expected;
    } cases[] = {
        {0xFFFFFFFF, {255, 128, 0}, 0xFF8000FF},
        {0xC8643200, {128, 255, 0}, 0x00000000},
        {0xC86432FF, {128, 255, 0}, 0x646400FF},
        {0xC86432FF, {255, 255, 255}, 0xC86432FF},
    };
    CairoRenderer renderer(8, 8);
    for (const Case& c : cases) {
        Image picture(4, 4);
        testpix::fillRect(picture, 0, 0, 4, 4, c.texel);
        auto texture = renderer.createTexture(picture);
        renderer.beginFrame(kTransparent);
        TextureDraw draw = quad(*texture, 0, 0, 4, 4);
        draw.tint = c.tint;
        renderer.drawQuad(draw);
        renderer.endFrame();
        EXPECT_TRUE(near(at(renderer.framebufferImage(), 1, 1), c.expected))
            << std::hex << at(renderer.framebufferImage(), 1, 1) << " for " << c.expected;
    }
}

TEST(Renderer, TintCacheFollowsTintsRegionsAndTargetContent) {
    CairoRenderer renderer(200, 10);
    // White on the left half and mid grey on the right, so the pixel tells which region a tinted
    // copy was taken from.
    Image picture = testpix::solid(200, 4, 255, 255, 255);
    testpix::fillRect(picture, 100, 0, 100, 4, 0x808080FF);
    auto texture = renderer.createTexture(picture);
    // Each call is a frame of its own, so what carries over between calls is the renderer's cache
    // and not earlier pixels.
    auto drawFrame = [&](Tint tint, float sourceX) {
        TextureDraw draw = quad(*texture, 0, 0, 4, 4);
        draw.source = {sourceX, 0, 4, 4};
        draw.tint = tint;
        renderer.beginFrame(kBlack);
        renderer.drawQuad(draw);
        renderer.endFrame();
        return at(renderer.framebufferImage(), 1, 1);
    };
    // More tints than the cache holds, then back to the first ones.
    for (int round = 0; round < 2; ++round) {
        // On white the result equals the tint itself. The second round asks again for tints that
        // were pushed out in the first, and they must come back with the right colour.
        for (std::uint8_t r = 0; r < 12; ++r) {
            const std::uint8_t red = static_cast<std::uint8_t>(r * 20);
            EXPECT_TRUE(near(drawFrame({red, 255, 0}, 0), (std::uint32_t{red} << 24) | 0xFF00FFu));
        }
    }
    // A second region of the same texture under a cached tint.
    EXPECT_TRUE(near(drawFrame({0, 255, 0}, 0), 0x00FF00FFu));
    // Source x 150 lies in the grey half, so green becomes 255 * 128 / 255 = 128. Reusing the copy
    // made for x 0 would give full green.
    EXPECT_TRUE(near(drawFrame({0, 255, 0}, 150), 0x008000FFu));

    // A target drawn again after a tinted use shows its new content tinted.
    auto target = renderer.createTarget(4, 4);
    // Repaints the target in place, so the texture object stays the same while its pixels change.
    auto paintTarget = [&](ColorRGBA color) {
        renderer.pushTarget(target, {});
        renderer.clear(color);
        renderer.popTarget();
    };
    paintTarget({255, 255, 255, 255});
    TextureDraw fromTarget = quad(*target, 0, 0, 4, 4);
    fromTarget.tint = {255, 0, 0};
    renderer.beginFrame(kBlack);
    renderer.drawQuad(fromTarget);
    EXPECT_TRUE(near(at(renderer.framebufferImage(), 1, 1), 0xFF0000FFu));
    paintTarget({0, 0, 255, 255});
    renderer.beginFrame(kBlack);
    renderer.drawQuad(fromTarget);
    // Blue under a red tint is black. A stale tinted copy of the white content would still show
    // red here.
    EXPECT_TRUE(near(at(renderer.framebufferImage(), 1, 1), 0x000000FFu));
}

TEST(Renderer, OpacityMultipliesAlpha) {
    CairoRenderer renderer(8, 8);
    auto opaque = renderer.createTexture(testpix::solid(4, 4, 255, 255, 255));
    auto half = renderer.createTexture(testpix::solid(4, 4, 255, 255, 255, 128));
    // White at 0.5 over black gives 128, or 80. On a transparent frame the result is read as
    // straight alpha, so the colour stays FF and the alpha alone falls: 128 * 0.5 = 64, or 40.
    struct Case {
        const RendererTexture* texture;
        float opacity;
        ColorRGBA background;
        std::uint32_t expected;
    } cases[] = {
        {opaque.get(), 0.5f, kBlack, 0x808080FF},
        {opaque.get(), 0.25f, kTransparent, 0xFFFFFF40},
        {half.get(), 0.5f, kTransparent, 0xFFFFFF40},
        {opaque.get(), 0.0f, kBlack, 0x000000FF},
        {opaque.get(), 1.0f, kBlack, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        renderer.beginFrame(c.background);
        TextureDraw draw = quad(*c.texture, 0, 0, 4, 4);
        draw.opacity = c.opacity;
        renderer.drawQuad(draw);
        renderer.endFrame();
        EXPECT_TRUE(near(at(renderer.framebufferImage(), 2, 2), c.expected, 2))
            << std::hex << at(renderer.framebufferImage(), 2, 2) << " for " << c.expected;
    }
}

// The quad as plain cairo fills it: the pattern on the quad's path, clipped and painted with
// alpha below full opacity.
void cairoReference(cairo_surface_t* target, cairo_surface_t* picture, const TextureDraw& draw) {
    cairo_t* cr = cairo_create(target);
    const Matrix2D& m = draw.transform;
    cairo_matrix_t device;
    // Cairo's y axis points down, so the y parts b and d change sign and the translation is
    // measured from the bottom of the surface.
    cairo_matrix_init(&device, m.a, -m.b, m.c, -m.d, m.tx,
                      cairo_image_surface_get_height(target) - m.ty);
    cairo_set_matrix(cr, &device);
    cairo_rectangle(cr, 0, 0, draw.width, draw.height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture);
    cairo_matrix_t toTexture;
    // A pattern matrix maps from the quad to the texture, with y turned over. For a 9 high quad
    // with source y 1 and height 9, quad y 0 reads texture row 10 and quad y 9 reads row 1.
    cairo_matrix_init(&toTexture, draw.source.width / draw.width, 0, 0,
                      -draw.source.height / draw.height, draw.source.x,
                      draw.source.y + draw.source.height);
    cairo_pattern_set_matrix(pattern, &toTexture);
    // Where bilinear sampling reaches past the picture's edge, pad repeats the edge pixels; the
    // default would blend in transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_set_source(cr, pattern);
    if (draw.opacity >= 1.0f) {
        cairo_fill(cr);
    } else {
        // cairo_fill has no alpha argument, so the path becomes the clip and the paint carries the
        // opacity.
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, draw.opacity);
    }
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    // Pending drawing has to be flushed before the caller reads the surface's memory directly.
    cairo_surface_flush(target);
}

TEST(Renderer, QuadsLookAsCairosOwnFillOfTheSameQuad) {
    constexpr int kW = 48, kH = 40;
    // The fixed seed repeats the same numbers on each run, so a failure can be reproduced.
    std::mt19937 rng(5);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    Image picture(16, 12);
    // Alpha bytes are random too, so the comparison also covers partly transparent texels.
    for (std::size_t i = 0; i < picture.byteSize(); ++i) {
        picture.data()[i] = static_cast<std::uint8_t>(rng());
    }
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 12);
    // Cairo wants a flush before its pixels are written from outside and mark_dirty afterwards, or
    // it may go on using what it knew of the old content.
    cairo_surface_flush(source);
    picture.writePremultipliedArgb32(cairo_image_surface_get_data(source),
                                     cairo_image_surface_get_stride(source));
    cairo_surface_mark_dirty(source);
    cairo_surface_t* reference = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    CairoRenderer renderer(kW, kH);
    auto texture = renderer.createTexture(picture);

    // Sizes, flips, turns, places off the frame's edges, opacities.
    struct Case {
        float scaleX, scaleY, degrees, opacity;
    } cases[] = {{1, 1, 0, 1},          {0.45f, 0.45f, 0, 1},  {2.3f, 1.7f, 0, 1},
                 {-1.2f, 1, 0, 1},      {1, -0.8f, 0, 1},      {1, 1, 0, 0.6f},
                 {0.7f, 1.3f, 0, 0.3f}, {1, 1, 17, 1},         {1.4f, 0.6f, -30, 1},
                 {1, 1, 90, 1},         {0.8f, 0.8f, 45, 0.5f}};
    int differing = 0;
    int covered = 0;
    for (const Case& c : cases) {
        for (int round = 0; round < 20; ++round) {
            TextureDraw draw = quad(*texture, 0, 0, 12, 9);
            // The region leaves 2 columns and 2 rows of the 16 x 12 picture on its far sides, so
            // the offset of the source is tested as well as its size.
            draw.source = {2, 1, 12, 9};
            const float turn = c.degrees * 3.14159265f / 180.0f;
            draw.transform =
                Matrix2D::translation(uniform(-6, kW), uniform(-6, kH)) *
                Matrix2D{std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 0, 0} *
                Matrix2D::scaling(c.scaleX * uniform(0.8f, 1.2f), c.scaleY * uniform(0.8f, 1.2f));
            draw.opacity = c.opacity;
            renderer.beginFrame({20, 40, 60, 255});
            renderer.drawQuad(draw);
            renderer.endFrame();
            cairo_t* cr = cairo_create(reference);
            // The reference is painted over with the same opaque background as beginFrame, which
            // also wipes the previous round.
            cairo_set_source_rgb(cr, 20 / 255.0, 40 / 255.0, 60 / 255.0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairoReference(reference, source, draw);

            const PixelView view = renderer.framebufferPixels();
            const std::uint8_t* want = cairo_image_surface_get_data(reference);
            const int wantStride = cairo_image_surface_get_stride(reference);
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW * 4; ++x) {
                    // Both sides are premultiplied ARGB32 bytes. The strides are taken from each
                    // buffer, since rows may be padded differently.
                    const int got = view.pixels[y * view.stride + x];
                    const int expected = want[y * wantStride + x];
                    ASSERT_LE(std::abs(got - expected), 3)
                        << "scale " << c.scaleX << "," << c.scaleY << " turn " << c.degrees
                        << " opacity " << c.opacity << " at " << x / 4 << "," << y;
                    // x counts bytes, so every fourth one starts a pixel and the whole pixel is
                    // counted once.
                    if (x % 4 == 0) {
                        const bool changed = std::memcmp(view.pixels + y * view.stride + x,
                                                         want + y * wantStride + x, 4) != 0;
                        differing += changed;
                        // On a little-endian machine byte 1 is green, and the background's green
                        // is 40. A pixel counts as covered when the reference changed that value
                        // or when the two pictures differ.
                        covered += want[y * wantStride + x + 1] != 40 || changed;
                    }
                }
            }
        }
    }
    // Off by a little now and then from rounding; the same picture otherwise.
    EXPECT_LT(differing, covered / 20) << differing << " of " << covered;
    cairo_surface_destroy(reference);
    cairo_surface_destroy(source);
}

TEST(Renderer, AMasksContentOutsideItsStencilNeverShowsInTheNextMask) {
    CairoRenderer renderer(20, 20);
    auto white = renderer.createTexture(testpix::solid(4, 4, 255, 255, 255));
    auto red = renderer.createTexture(testpix::solid(20, 20, 255, 0, 0));
    // The left three columns stay transparent, so they would let through anything still lying in
    // the mask's layer beneath them.
    Image halfBlue(6, 6);
    testpix::fillRect(halfBlue, 3, 0, 3, 6, 0x0000FFFFu);
    auto blue = renderer.createTexture(halfBlue);

    renderer.beginFrame(kBlack);
    renderer.beginMask(0);
    renderer.drawQuad(quad(*white, 2, 2, 4, 4));
    renderer.endMaskStencil();
    const RenderPoint frame[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    // The polygon spans the whole frame, so red is drawn far outside the 4 x 4 stencil of this
    // first mask.
    renderer.drawPolygon(quad(*red, 0, 0, 20, 20), frame, 4);
    renderer.endMask();
    renderer.beginMask(0);
    renderer.drawQuad(quad(*white, 10, 10, 6, 6));
    renderer.endMaskStencil();
    renderer.drawQuad(quad(*blue, 10, 10, 6, 6));
    renderer.endMask();
    renderer.endFrame();

    const Image image = renderer.framebufferImage();
    EXPECT_EQ(at(image, 3, 3), 0xFF0000FFu);
    EXPECT_EQ(at(image, 8, 8), 0x000000FFu);
    // Column 11 is inside the second stencil but under the transparent half of the blue picture;
    // red left over from the first mask would show here. Column 14 is under the blue half.
    EXPECT_EQ(at(image, 11, 12), 0x000000FFu);
    EXPECT_EQ(at(image, 14, 12), 0x0000FFFFu);
}

TEST(Renderer, QuadsDrawnAlikeAreKeptUntilTheyMoveChangeOrGoUnused) {
    CairoRenderer renderer(40, 40);
    auto target = renderer.createTarget(8, 8);
    auto fill = [&](ColorRGBA color) {
        renderer.pushTarget(target, {});
        renderer.clear(color);
        renderer.popTarget();
    };
    TextureDraw draw = quad(*target, 10.3f, 12.6f, 12, 12);
    // Returns the frame as an image, so that two renderings can be compared byte for byte after
    // the renderer has moved on.
    auto frame = [&](float x) {
        draw.transform = Matrix2D::translation(x, 12.6f);
        renderer.beginFrame(kBlack);
        renderer.drawQuad(draw);
        renderer.endFrame();
        return renderer.framebufferImage();
    };
    fill({255, 0, 0, 255});
    const Image first = frame(10.3f);
    // One draw is not enough to keep a picture. The second identical draw stores one, and its
    // frame must match the first exactly.
    EXPECT_EQ(renderer.keptPictures(), 0u);
    EXPECT_EQ(std::memcmp(frame(10.3f).data(), first.data(), first.byteSize()), 0);
    EXPECT_EQ(renderer.keptPictures(), 1u);
    // A whole-pixel move shows the same picture.
    EXPECT_EQ(at(frame(13.3f), 18, 18), 0xFF0000FFu);
    EXPECT_EQ(renderer.keptPictures(), 1u);

    // New texture pixels are never shown from an old picture.
    fill({0, 0, 255, 255});
    EXPECT_EQ(at(frame(13.3f), 18, 18), 0x0000FFFFu);

    // Moving by parts of a pixel keeps nothing new; what goes unused is dropped.
    for (int i = 1; i <= 4; ++i) {
        // The steps are 13.55, 13.8, 14.05 and 14.3, each with another fraction than the one
        // before. The last returns to the fraction .3, but by then the old picture has gone unused
        // and been dropped.
        frame(13.3f + 0.25f * static_cast<float>(i));
    }
    EXPECT_EQ(renderer.keptPictures(), 0u);
}

TEST(Renderer, MaskShowsContentOnlyWhereTheStencilExceedsTheThreshold) {
    CairoRenderer renderer(20, 20);
    // Stencil: left half alpha 100, right half alpha 220, a transparent border row/column.
    Image stencilPicture(10, 10);
    testpix::fillRect(stencilPicture, 1, 1, 4, 8, 0xFFFFFF64);
    testpix::fillRect(stencilPicture, 5, 1, 4, 8, 0xFFFFFFDC);
    auto stencil = renderer.createTexture(stencilPicture);
    auto content = renderer.createTexture(testpix::solid(20, 20, 255, 0, 0));

    struct Case {
        // The stencil alphas are 100 / 255 = 0.39 and 220 / 255 = 0.86, so 0.5 hides the left half
        // and 0.9 both. At 1.0 the expected picture is the same as at 0, with the transparent
        // border still hidden.
        float threshold;
        bool leftShown;
        bool rightShown;
    } cases[] = {{0.0f, true, true}, {0.5f, false, true}, {0.9f, false, false}, {1.0f, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        renderer.beginFrame(kTransparent);
        renderer.beginMask(c.threshold);
        renderer.drawQuad(quad(*stencil, 5, 5, 10, 10));
        renderer.endMaskStencil();
        renderer.drawQuad(quad(*content, 0, 0, 20, 20));
        renderer.endMask();
        renderer.endFrame();
        const Image frame = renderer.framebufferImage();
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                // The picture is drawn at (5, 5), so its columns 1 to 4 land on 6 to 9 and rows 1
                // to 8 on 6 to 13. It is the same top and bottom, so the y flip plays no part.
                const bool inLeft = x >= 6 && x < 10 && y >= 6 && y < 14;
                const bool inRight = x >= 10 && x < 14 && y >= 6 && y < 14;
                const bool shown = (inLeft && c.leftShown) || (inRight && c.rightShown);
                // The stencil decides between shown and hidden and does not fade the content: even
                // under alpha 100 the red is expected at full strength.
                ASSERT_EQ(at(frame, x, y), shown ? 0xFF0000FFu : 0u) << x << "," << y;
            }
        }
    }
}

TEST(Renderer, NestedMasksIntersectAndUnbalancedCallsAreHarmless) {
    std::vector<std::string> lines;
    // The sink refers to the local vector, so the previous one must be put back before this
    // function ends. Until then the checks are EXPECTs, which do not return early.
    auto previous = setLogSink([&](const std::string& line) { lines.push_back(line); });
    CairoRenderer renderer(20, 20);
    auto white = renderer.createTexture(testpix::solid(1, 1, 255, 255, 255));
    renderer.endMask();
    renderer.endMaskStencil();
    renderer.popTarget();
    // Each of the three closing calls without an opening one is ignored with one log line.
    EXPECT_EQ(lines.size(), 3u);

    renderer.beginFrame(kTransparent);
    renderer.beginMask(0);
    renderer.drawQuad(quad(*white, 0, 0, 10, 20));
    renderer.endMaskStencil();
    renderer.beginMask(0);
    // The outer stencil shows the left half and this one the bottom half, so the full-size rect
    // may appear only in the lower left 10 x 10.
    renderer.drawQuad(quad(*white, 0, 0, 20, 10));
    renderer.endMaskStencil();
    renderer.drawRect(Matrix2D{}, 20, 20, {0, 255, 0, 255});
    renderer.endMask();
    renderer.endMask();
    renderer.beginMask(0); // left open: the next frame starts clean
    renderer.endFrame();
    setLogSink(std::move(previous));
    // The fourth line comes from the mask left open; the balanced nested pair adds none.
    EXPECT_EQ(lines.size(), 4u);
    const Image frame = renderer.framebufferImage();
    EXPECT_EQ(at(frame, 5, 5), 0x00FF00FFu);
    EXPECT_EQ(at(frame, 15, 5), 0u);
    EXPECT_EQ(at(frame, 5, 15), 0u);
    EXPECT_EQ(at(frame, 15, 15), 0u);
}

// A 30x30 picture: distinct 10x10 corners, edges and centre.
Image nineSlicePicture() {
    Image picture(30, 30);
    const std::uint32_t colours[3][3] = {{0xFF0000FF, 0x00FF00FF, 0x0000FFFF},
                                         {0xFFFF00FF, 0xFFFFFFFF, 0xFF00FFFF},
                                         {0x00FFFFFF, 0x808080FF, 0x400000FF}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Rows are counted from the top of the image, so row 0 of the table holds the top
            // left, top and top right colours.
            testpix::fillRect(picture, col * 10, row * 10, 10, 10, colours[row][col]);
        }
    }
    return picture;
}

TEST(Renderer, NineSliceKeepsCornersAtAnySize) {
    CairoRenderer renderer(140, 140);
    const Image picture = nineSlicePicture();
    auto texture = renderer.createTexture(picture);
    // Besides the natural size there are stretched and squeezed ones. At 24 wide the corners leave
    // 4 pixels for the middle, and at 21 high they leave just 1.
    const int sizes[][2] = {{30, 30}, {100, 40}, {24, 120}, {133, 21}};
    for (const auto& size : sizes) {
        const int w = size[0];
        const int h = size[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        renderer.beginFrame(kTransparent);
        drawNineSlice(renderer, quad(*texture, 5, 7, static_cast<float>(w), static_cast<float>(h)),
                      {10, 10, 10, 10});
        renderer.endFrame();
        const Image frame = renderer.framebufferImage();
        // Image rows of the drawn box, top first.
        const int top = frame.height() - 7 - h;
        // The four corners are compared pixel by pixel with the picture, so they may be neither
        // scaled nor blurred whatever the box size.
        for (int dy = 0; dy < 10; ++dy) {
            for (int dx = 0; dx < 10; ++dx) {
                ASSERT_EQ(frame.pixel(5 + dx, top + dy), picture.pixel(dx, dy));
                ASSERT_EQ(frame.pixel(5 + w - 10 + dx, top + dy), picture.pixel(20 + dx, dy));
                ASSERT_EQ(frame.pixel(5 + dx, top + h - 10 + dy), picture.pixel(dx, 20 + dy));
                ASSERT_EQ(frame.pixel(5 + w - 10 + dx, top + h - 10 + dy),
                          picture.pixel(20 + dx, 20 + dy));
            }
        }
        // The centre must be the white middle cell and the pixel near the top the green top edge;
        // the columns on either side of the box stay clear.
        EXPECT_EQ(frame.pixel(5 + w / 2, top + h / 2), 0xFFFFFFFFu);
        EXPECT_EQ(frame.pixel(5 + w / 2, top + 2), 0x00FF00FFu);
        EXPECT_EQ(frame.pixel(4, top + 2), 0u);
        EXPECT_EQ(frame.pixel(5 + w, top + 2), 0u);
    }
}

TEST(Renderer, NineSliceAtAFractionalPlaceShowsNoSeams) {
    CairoRenderer renderer(60, 60);
    auto white = renderer.createTexture(testpix::solid(30, 30, 255, 255, 255));
    // With a fractional shift the joints between slices fall inside pixels. Two pieces that each
    // cover half a pixel blend to 0.5 + 0.5 * 0.5 = 0.75, which would leave a dark line on the
    // black background.
    for (const float shift : {0.0f, 0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(shift);
        renderer.beginFrame(kBlack);
        drawNineSlice(renderer, quad(*white, 5.0f + shift, 7.0f + shift, 40.0f, 40.0f),
                      {10, 10, 10, 10});
        renderer.endFrame();
        const Image frame = renderer.framebufferImage();
        // Every pixel between the box's outer edge pixels is wholly inside it.
        for (int i = 7; i < 44; ++i) {
            // Row 25 crosses the vertical joints near 15 and 35, and column 25 crosses the
            // horizontal ones near 17 and 37, which is why the row index is shifted by 2.
            ASSERT_EQ(at(frame, i, 25), 0xFFFFFFFFu) << "column " << i;
            ASSERT_EQ(at(frame, 25, i + 2), 0xFFFFFFFFu) << "row " << i + 2;
        }
    }
}

TEST(Renderer, RadialProgressRevealsClockwiseFromTwelve) {
    CairoRenderer renderer(40, 40);
    auto white = renderer.createTexture(testpix::solid(8, 8, 255, 255, 255));
    // Which quadrants (image rows top first) are fully shown: top-right, bottom-right,
    // bottom-left, top-left.
    struct Case {
        float percent;
        bool shown[4];
    } cases[] = {
        {0, {false, false, false, false}}, {25, {true, false, false, false}},
        {50, {true, true, false, false}},  {75, {true, true, true, false}},
        {100, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        renderer.beginFrame(kTransparent);
        drawRadialProgress(renderer, quad(*white, 0, 0, 40, 40), c.percent);
        renderer.endFrame();
        const Image frame = renderer.framebufferImage();
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Numbers the quadrants clockwise from the top right, the order in which they are
                // revealed. y counts down here, so y below 20 is the upper half.
                const int quadrant = x >= 20 ? (y < 20 ? 0 : 1) : (y >= 20 ? 2 : 3);
                // At multiples of 25 % the edges run along pixel borders at 20, so exact colours
                // can be expected without any blending.
                ASSERT_EQ(frame.pixel(x, y), c.shown[quadrant] ? 0xFFFFFFFFu : 0u) << x << "," << y;
            }
        }
    }
    // In between, the edge runs along the ray: at 12.5 % the top-right corner's diagonal.
    RenderPoint points[7];
    // 12.5 % is 45 degrees, so the ray ends in the corner (40, 40), with y pointing up, and no
    // further corner has been passed yet.
    ASSERT_EQ(radialProgressPolygon(40, 40, 12.5f, points), 3u);
    EXPECT_NEAR(points[2].x, 40, 1e-3);
    EXPECT_NEAR(points[2].y, 40, 1e-3);
}

// One scene drawn through every kind of call.
void drawScene(Renderer& renderer, const RendererTexture& picture, const RendererTexture& round) {
    // Works on whichever target is current. The clear comes first so that two runs start alike,
    // and its colour 1E2832 is what the masked area is later compared with.
    renderer.clear({30, 40, 50, 255});
    // 0.8 and 0.6 form a unit vector (0.64 + 0.36 = 1), so this is a pure turn without scaling.
    Matrix2D rotated = Matrix2D::translation(300, 400) * Matrix2D{0.8f, -0.6f, 0.6f, 0.8f, 0, 0};
    TextureDraw draw = quad(picture, 0, 0, 120, 90);
    draw.transform = rotated;
    draw.tint = {200, 120, 255};
    draw.opacity = 0.7f;
    renderer.drawQuad(draw);
    renderer.drawRect(Matrix2D::translation(50, 60), 200, 30, {255, 200, 0, 180});
    drawNineSlice(renderer, quad(picture, 100, 600, 300, 120), {10, 10, 10, 10});
    renderer.beginMask(0.5f);
    renderer.drawQuad(quad(round, 350, 100, 100, 100));
    renderer.endMaskStencil();
    renderer.drawQuad(quad(picture, 330, 80, 160, 160));
    renderer.endMask();
    drawRadialProgress(renderer, quad(picture, 20, 200, 80, 80), 30);
    std::vector<MeshVertex> mesh;
    WaveParams waves;
    waves.phase = 0.3f;
    waves.vanishingPoint = {100, 100};
    // The mesh is built for the same 200 x 200 box as the grid quad below, taking the whole 30 x
    // 30 picture as its source.
    buildWaveMesh(waves, 200, 200, {0, 0, 30, 30}, mesh);
    TextureDraw grid = quad(picture, 350, 500, 200, 200);
    renderer.drawTriangles(grid, mesh.data(), mesh.size());
}

Image roundPicture() {
    Image picture(32, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 16;
            // A disc of radius 15 around (16, 16); the corners stay transparent, which gives the
            // mask in the scene a round outline.
            if (dx * dx + dy * dy < 15 * 15) {
                testpix::setPixel(picture, x, y, 0xFFFFFFFF);
            }
        }
    }
    return picture;
}

TEST(Renderer, OffscreenTargetMatchesTheFramebuffer) {
    CairoRenderer renderer(480, 854);
    const Viewport view = Viewport::noBorder(480, 854, 600, 854);
    renderer.setViewport(view);
    auto picture = renderer.createTexture(nineSlicePicture());
    auto round = renderer.createTexture(roundPicture());

    renderer.beginFrame(kBlack);
    drawScene(renderer, *picture, *round);
    renderer.endFrame();
    const Image frame = renderer.framebufferImage();

    auto target = renderer.createTarget(480, 854);
    renderer.beginFrame(kBlack);
    // The target has the frame's size and gets the same viewport, so both runs must land on the
    // same pixels.
    renderer.pushTarget(target, view);
    drawScene(renderer, *picture, *round);
    renderer.popTarget();
    renderer.endFrame();
    const Image captured = target->toImage();

    ASSERT_EQ(captured.width(), frame.width());
    ASSERT_EQ(captured.height(), frame.height());
    EXPECT_EQ(0, std::memcmp(captured.data(), frame.data(), frame.byteSize()));
    // And the scene did draw something in the masked area.
    EXPECT_NE(frame.pixel(400 - 60, 854 - 150), 0x1E2832FFu);

    // A captured target draws back like any texture.
    renderer.beginFrame(kTransparent);
    // The capture already has the viewport applied, so it is drawn back one to one with the
    // identity viewport; otherwise it would be shifted twice.
    renderer.setViewport({});
    renderer.drawQuad(quad(*target, 0, 0, 480, 854));
    renderer.endFrame();
    const Image redrawn = renderer.framebufferImage();
    EXPECT_EQ(0, std::memcmp(redrawn.data(), frame.data(), frame.byteSize()));
}

TEST(Renderer, WaveMeshIsSeamlessAndFlatWithoutAmplitude) {
    CairoRenderer renderer(64, 64);
    auto white = renderer.createTexture(testpix::solid(16, 16, 255, 255, 255));
    std::vector<MeshVertex> mesh;
    WaveParams flat;
    flat.amplitude = 0;
    buildWaveMesh(flat, 40, 40, {0, 0, 16, 16}, mesh);
    // 15 x 10 cells, each of two triangles with three vertices, make 900.
    ASSERT_EQ(mesh.size(), static_cast<std::size_t>(15 * 10 * 6));
    renderer.beginFrame(kTransparent);
    renderer.drawTriangles(quad(*white, 12, 12, 40, 40), mesh.data(), mesh.size());
    renderer.endFrame();
    const Image frame = renderer.framebufferImage();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 12 && x < 52 && y >= 12 && y < 52;
            // With no amplitude the sheet must be a plain 40 x 40 box. Exact white inside rules
            // out faint lines along the shared triangle edges.
            ASSERT_EQ(frame.pixel(x, y), inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
    }

    WaveParams rippled;
    rippled.amplitude = 200;
    rippled.phase = 0.05f;
    rippled.vanishingPoint = {20, 20};
    buildWaveMesh(rippled, 40, 40, {0, 0, 16, 16}, mesh);
    renderer.beginFrame(kTransparent);
    renderer.drawTriangles(quad(*white, 12, 12, 40, 40), mesh.data(), mesh.size());
    renderer.endFrame();
    const Image waved = renderer.framebufferImage();
    // Guards the check that follows: if the waves did nothing, a covered centre would prove
    // nothing.
    EXPECT_NE(0, std::memcmp(waved.data(), frame.data(), frame.byteSize()));
    // The centre of the sheet stays covered: no seams between cells.
    for (int y = 22; y < 42; ++y) {
        for (int x = 22; x < 42; ++x) {
            ASSERT_EQ(waved.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
        }
    }
}

TEST(Renderer, OffscreenAndDegenerateDrawsAreSkipped) {
    CairoRenderer renderer(20, 20);
    auto white = renderer.createTexture(testpix::solid(2, 2, 255, 255, 255));
    EXPECT_FALSE(renderer.isVisible(Matrix2D::translation(25, 0), 10, 10));
    // This box runs from -10 to 0 and merely touches the frame's corner, which does not count as
    // visible; at -5 it overlaps by 5 x 5.
    EXPECT_FALSE(renderer.isVisible(Matrix2D::translation(-10, -10), 10, 10));
    EXPECT_TRUE(renderer.isVisible(Matrix2D::translation(-5, -5), 10, 10));
    EXPECT_FALSE(renderer.isVisible(Matrix2D::scaling(0, 1), 10, 10));

    renderer.beginFrame(kTransparent);
    renderer.drawQuad(quad(*white, 30, 30, 5, 5));
    TextureDraw flat = quad(*white, 0, 0, 5, 5);
    // A zero scale cannot be inverted. Handing such a matrix to cairo puts the context into a
    // lasting error state in which later drawing does nothing, so the quad must be dropped
    // beforehand.
    flat.transform = Matrix2D::scaling(0, 1);
    renderer.drawQuad(flat);
    TextureDraw noSource = quad(*white, 0, 0, 5, 5);
    // An empty source would mean dividing by or scaling from a size of zero, so this draw has to
    // leave no trace.
    noSource.source = {0, 0, 0, 0};
    renderer.drawQuad(noSource);
    TextureDraw noTexture = quad(*white, 0, 0, 5, 5);
    noTexture.texture = nullptr;
    renderer.drawQuad(noTexture);
    // The renderer still draws afterwards.
    renderer.drawQuad(quad(*white, 0, 0, 5, 5));
    renderer.endFrame();
    const Image frame = renderer.framebufferImage();
    // The last quad is the one valid draw, so white at (2, 2) shows that the skipped ones left the
    // renderer usable, and (10, 10) that they painted nothing there.
    EXPECT_EQ(at(frame, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(at(frame, 10, 10), 0u);
}

} // namespace
