// One 600 x 854 frame (300 sprites, 100 text runs, 10 nine-slice panels, 5 masked groups)
// drawn through the engine's renderer, and the same quads drawn by tight direct cairo calls.
// Before measuring, the check compares a frame of each. Goal: the engine at most 1.0 x direct
// cairo; a miss exits 1 (--report-only prints it without failing).
#include "FrameCheck.h"
#include "FrameRate.h"
#include "RatioReporter.h"
#include "TintedSurface.h"
#include "engine/font/BitmapFont.h"
#include "engine/font/TextLayout.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/renderer/NineSlice.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace engine;

constexpr int kWidth = 600;
constexpr int kHeight = 854;
// Eight frames of 64 fill one atlas side of 512, which is why frame indices are split with % 8 and
// / 8.
constexpr int kFrame = 64;
constexpr int kAtlasSize = 512;
// Indexed by the tint field of sprites and texts, and by the pattern arrays of DirectCairo, which
// hold four entries each. Entry 0 is white, which stands for untinted.
const Tint kTints[] = {{255, 255, 255}, {255, 120, 80}, {90, 200, 255}, {250, 220, 60}};
// Shared by both drawers, so their stencils are cut at the same alpha.
constexpr float kMaskThreshold = 0.05f;

// x and y give the lower left corner of the box before scaling and rotation, both of which turn
// about its centre. The rotation is in degrees, and frame counts the atlas cells row by row from
// the top.
struct Sprite {
    int frame;
    float x, y, scale, rotation;
    int tint;
    float opacity;
};

// layout is an index into Scene::layouts, so many texts share one finished layout and differ only
// in place and tint.
struct Text {
    int layout;
    float x, y;
    int tint;
};

struct Panel {
    float x, y, w, h;
};

// x and y are the lower left corner of the 100 x 100 circle that clips the three sprites.
struct MaskGroup {
    float x, y;
    Sprite content[3];
};

Image surfaceImage(cairo_surface_t* surface) {
    // Drawing may still be pending in cairo, so the surface is flushed before its memory is read.
    cairo_surface_flush(surface);
    return Image::fromPremultipliedArgb32(
        cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface));
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Starts without a current point, so no stray line joins the first arc to an earlier shape.
    // Cairo adds the straight sides itself, from the end of one arc to the start of the next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

Image makeAtlas() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kAtlasSize, kAtlasSize);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < 64; ++i) {
        const double x = (i % 8) * kFrame;
        const double y = (i / 8) * kFrame;
        // The 2-pixel transparent margin keeps bilinear sampling at the edge of one frame from
        // picking up the colour of its neighbour.
        roundedRect(cr, x + 2, y + 2, kFrame - 4, kFrame - 4, 12);
        cairo_set_source_rgba(cr, (i * 37 % 255) / 255.0, (i * 91 % 255) / 255.0,
                              (i * 53 % 255) / 255.0, 0.9);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    Image image = surfaceImage(s);
    cairo_surface_destroy(s);
    return image;
}

Image makeCircle(int size) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    // A radius one pixel short of the half size leaves a transparent rim around the circle.
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - 1, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    Image image = surfaceImage(s);
    cairo_surface_destroy(s);
    return image;
}

// A font of printable ASCII, 16 columns of 12 x 18 cells on a 256 x 128 page.
std::string fontDescription() {
    std::string fnt = "info face=\"Bench\" size=18\n"
                      "common lineHeight=22 base=18 scaleW=256 scaleH=128 pages=1\n"
                      "page id=0 file=\"bench.png\"\n";
    for (int c = 32; c < 127; ++c) {
        const int i = c - 32;
        // Cells are 16 apart across and 20 down, the same grid makeFontPage draws on. For example
        // 'A' (65) has index 33 and sits at x = 16, y = 40; the last index, 94, ends at y = 118,
        // within the page.
        fnt += "char id=" + std::to_string(c) + " x=" + std::to_string((i % 16) * 16) +
               " y=" + std::to_string((i / 16) * 20) + " width=12 height=18 xoffset=0 " +
               "yoffset=2 xadvance=" + std::to_string(c == ' ' ? 6 : 11) + " page=0\n";
    }
    // The pair is 'T' and 'a', which occurs in one of the scene's lines, so kerning takes part in
    // the layouts too.
    return fnt + "kerning first=84 second=97 amount=-2\n";
}

Image makeFontPage() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 128);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    // Starts at 1 because index 0 is the space, which stays blank. Each box is placed inside its
    // 12 x 18 cell, so the grid here and in fontDescription must change together.
    for (int i = 1; i < 95; ++i) {
        cairo_rectangle(cr, (i % 16) * 16 + 2, (i / 16) * 20 + 3, 8, 13);
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    Image image = surfaceImage(s);
    cairo_surface_destroy(s);
    return image;
}

// The pictures and the font are member initializers, so they exist before the constructor body
// lays out text with the font.
struct Scene {
    std::vector<Sprite> sprites;
    std::vector<TextLayout> layouts;
    std::vector<Text> texts;
    std::vector<Panel> panels;
    std::vector<MaskGroup> masks;
    Image atlas = makeAtlas();
    Image circle = makeCircle(100);
    Image fontPage = makeFontPage();
    std::shared_ptr<BitmapFont> font = BitmapFont::parse(fontDescription(), "bench.fnt");

    Scene() {
        // The fixed seed gives the same scene on each run of one build. Adding, removing or
        // reordering a random draw changes everything generated after it.
        std::mt19937 rng(11);
        auto uniform = [&](float lo, float hi) {
            return std::uniform_real_distribution<float>(lo, hi)(rng);
        };
        auto sprite = [&](float x0, float x1, float y0, float y1) {
            Sprite s;
            s.frame = static_cast<int>(rng() % 64);
            s.x = uniform(x0, x1);
            s.y = uniform(y0, y1);
            // About a third of the sprites are scaled, a tenth rotated, a fifth tinted and a tenth
            // translucent, so the plain case dominates but the slower paths are covered.
            s.scale = rng() % 3 == 0 ? uniform(0.6f, 1.4f) : 1.0f;
            s.rotation = rng() % 10 == 0 ? uniform(-30, 30) : 0.0f;
            s.tint = rng() % 5 == 0 ? 1 + static_cast<int>(rng() % 3) : 0;
            s.opacity = rng() % 10 == 0 ? 0.6f : 1.0f;
            return s;
        };
        for (int i = 0; i < 300; ++i) {
            // The range lets sprites cross the edges of the frame: one at x = 560 reaches to 624
            // in a 600-wide picture.
            sprites.push_back(sprite(-20, kWidth - 40, -20, kHeight - 40));
        }
        const char* lines[] = {"Pertanyaan nomor 12!", "Siapa presiden RI?", "Tantang temanmu",
                               "Skor kamu: 1250 poin", "Waktu habis, coba lagi"};
        for (const char* line : lines) {
            layouts.push_back(layoutText(*font, line));
        }
        for (int i = 0; i < 100; ++i) {
            texts.push_back({i % 5, uniform(0, 380), uniform(0, 830), static_cast<int>(rng() % 4)});
        }
        for (int i = 0; i < 10; ++i) {
            // Values in a braced list are evaluated left to right, so the random draws go to x, y,
            // w and h in that order.
            panels.push_back(
                {uniform(0, 300), uniform(0, 700), uniform(120, 300), uniform(60, 150)});
        }
        for (int i = 0; i < 5; ++i) {
            MaskGroup group;
            group.x = 40 + i * 105.0f;
            group.y = 120 + i * 120.0f;
            for (Sprite& s : group.content) {
                // Sprites may start up to 30 outside the circle's box and up to 70 into it, so the
                // stencil has something to cut.
                s = sprite(group.x - 30, group.x + 70, group.y - 30, group.y + 70);
            }
            masks.push_back(group);
        }
    }
};

const Scene& scene() {
    // Built on the first call and shared by both drawers, which thus draw identical data. Both
    // benchmarks reach it before their timed loops.
    static const Scene instance;
    return instance;
}

Matrix2D spriteMatrix(const Sprite& s) {
    const float r = s.rotation * static_cast<float>(M_PI) / 180.0f;
    const float c = std::cos(r) * s.scale;
    const float n = std::sin(r) * s.scale;
    // Rotation clockwise in y-up space, about the sprite's centre.
    const Matrix2D about = Matrix2D::translation(s.x + kFrame / 2.0f, s.y + kFrame / 2.0f) *
                           Matrix2D{c, -n, n, c, 0, 0} *
                           Matrix2D::translation(-kFrame / 2.0f, -kFrame / 2.0f);
    return about;
}

void drawEngine(Renderer& renderer, const RendererTexture& atlas, const RendererTexture& circle,
                const RendererTexture& page) {
    // The groups overlap, so their order (sprites, panels, texts, masked groups) must stay the
    // same as in DirectCairo::draw, or the frame comparison would no longer match.
    const Scene& sc = scene();
    renderer.beginFrame({245, 245, 250, 255});
    auto drawSprite = [&](const Sprite& s) {
        TextureDraw draw;
        draw.texture = &atlas;
        // Frame 10, for example, is column 2 of row 1, so its region starts at (128, 64).
        draw.source = {static_cast<float>((s.frame % 8) * kFrame),
                       static_cast<float>((s.frame / 8) * kFrame), kFrame, kFrame};
        draw.width = kFrame;
        draw.height = kFrame;
        draw.transform = spriteMatrix(s);
        draw.tint = kTints[s.tint];
        draw.opacity = s.opacity;
        renderer.drawQuad(draw);
    };
    for (const Sprite& s : sc.sprites) {
        drawSprite(s);
    }
    for (const Panel& p : sc.panels) {
        TextureDraw draw;
        draw.texture = &atlas;
        draw.source = {0, 0, kFrame, kFrame};
        draw.width = p.w;
        draw.height = p.h;
        draw.transform = Matrix2D::translation(p.x, p.y);
        drawNineSlice(renderer, draw, {16, 16, 16, 16});
    }
    for (const Text& t : sc.texts) {
        const TextLayout& layout = sc.layouts[static_cast<std::size_t>(t.layout)];
        TextureDraw draw;
        draw.texture = &page;
        draw.tint = kTints[t.tint];
        for (const GlyphQuad& g : layout.glyphs) {
            draw.source = g.source;
            draw.width = g.width;
            draw.height = g.height;
            draw.transform = Matrix2D::translation(t.x + g.x, t.y + g.y);
            renderer.drawQuad(draw);
        }
    }
    for (const MaskGroup& m : sc.masks) {
        // The circle goes between beginMask and endMaskStencil and becomes the stencil; the
        // sprites after it are clipped until endMask.
        renderer.beginMask(kMaskThreshold);
        TextureDraw stencil;
        stencil.texture = &circle;
        stencil.source = {0, 0, 100, 100};
        stencil.width = 100;
        stencil.height = 100;
        stencil.transform = Matrix2D::translation(m.x, m.y);
        renderer.drawQuad(stencil);
        renderer.endMaskStencil();
        for (const Sprite& s : m.content) {
            drawSprite(s);
        }
        renderer.endMask();
    }
    renderer.endFrame();
}

// The same frame with plain cairo, tightly: one pattern per picture and tint made up front (a
// tinted copy), per quad only its matrices and a fill; each masked group in groups clipped to
// the stencil's box, the stencil cut at the engine's alpha threshold.
struct DirectCairo {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    // Needs target, so it has to stay declared after it: members are initialized in declaration
    // order.
    cairo_t* cr = cairo_create(target);
    cairo_pattern_t* atlas[4] = {};
    cairo_pattern_t* page[4] = {};
    cairo_pattern_t* circle = nullptr;

    static cairo_pattern_t* pattern(const Image& image, Tint tint) {
        cairo_surface_t* surface = createTintedSurface(image, tint);
        cairo_pattern_t* out = cairo_pattern_create_for_surface(surface);
        // The pattern holds its own reference to the surface, so this drops only the local one.
        cairo_surface_destroy(surface);
        cairo_pattern_set_extend(out, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(out, CAIRO_FILTER_BILINEAR);
        return out;
    }

    DirectCairo() {
        // Tinting happens here, once per picture and tint, so the measured frames only pick a
        // ready pattern. The circle needs no tint and gets one pattern.
        for (int i = 0; i < 4; ++i) {
            atlas[i] = pattern(scene().atlas, kTints[i]);
            page[i] = pattern(scene().fontPage, kTints[i]);
        }
        circle = pattern(scene().circle, kTints[0]);
    }

    ~DirectCairo() {
        for (int i = 0; i < 4; ++i) {
            cairo_pattern_destroy(atlas[i]);
            cairo_pattern_destroy(page[i]);
        }
        cairo_pattern_destroy(circle);
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }

    // Source region (sx, sy, sw, sh) over the local box (0, 0)-(w, h) placed by `m`, y up.
    void quad(cairo_pattern_t* source, double sx, double sy, double sw, double sh,
              const Matrix2D& m, double w, double h, double opacity) {
        cairo_matrix_t device;
        // Turns y-up scene coordinates into cairo's y-down ones. A box at y = 100 has its lower
        // edge at device row 754, and a local height of 64 reaches up to row 690.
        cairo_matrix_init(&device, m.a, -m.b, m.c, -m.d, m.tx, kHeight - m.ty);
        cairo_set_matrix(cr, &device);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_matrix_t toSource;
        // Maps the local box to the source region with y flipped: local y = 0 reads from the
        // bottom edge sy + sh, and y = h from the top edge sy.
        cairo_matrix_init(&toSource, sw / w, 0, 0, -sh / h, sx, sy + sh);
        // Must precede cairo_set_source, which ties the pattern to the user space in force at that
        // moment; the device matrix is therefore set earlier still.
        cairo_pattern_set_matrix(source, &toSource);
        cairo_set_source(cr, source);
        if (opacity >= 1) {
            cairo_fill(cr);
        } else {
            // A fill takes no opacity, so the box becomes a clip and is painted with alpha. Save
            // and restore keep that clip from limiting later quads.
            cairo_save(cr);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, opacity);
            cairo_restore(cr);
        }
    }

    void sprite(const Sprite& s) {
        quad(atlas[s.tint], (s.frame % 8) * kFrame, (s.frame / 8) * kFrame, kFrame, kFrame,
             spriteMatrix(s), kFrame, kFrame, s.opacity);
    }

    void draw() {
        const Scene& sc = scene();
        cairo_identity_matrix(cr);
        cairo_set_source_rgb(cr, 245 / 255.0, 245 / 255.0, 250 / 255.0);
        cairo_paint(cr);
        for (const Sprite& s : sc.sprites) {
            sprite(s);
        }
        for (const Panel& p : sc.panels) {
            // Columns left to right and rows bottom to top, the inner edges on whole pixels as
            // the engine's nine-slice puts them.
            float dx[4] = {0, 16, p.w - 16, p.w};
            float dy[4] = {0, 16, p.h - 16, p.h};
            for (int i = 1; i <= 2; ++i) {
                // Rounds the edge in scene coordinates, then makes it local again. With p.x = 10.3
                // the edge at 16 lies at 26.3, is moved to 26 and becomes 15.7. The clamp keeps
                // the edges in order, so no column gets a negative width.
                dx[i] = std::clamp(std::round(dx[i] + p.x) - p.x, dx[i - 1], dx[3]);
                dy[i] = std::clamp(std::round(dy[i] + p.y) - p.y, dy[i - 1], dy[3]);
            }
            // Measured from the top of the picture, while dy runs from the bottom of the box,
            // hence the reversed row index below.
            const float src[4] = {0, 16, kFrame - 16, kFrame};
            for (int r = 0; r < 3; ++r) {
                // Row 0 is the top of the picture and of the box.
                const int row = 2 - r;
                for (int c = 0; c < 3; ++c) {
                    quad(atlas[0], src[c], src[r], src[c + 1] - src[c], src[r + 1] - src[r],
                         Matrix2D::translation(p.x + dx[c], p.y + dy[row]), dx[c + 1] - dx[c],
                         dy[row + 1] - dy[row], 1);
                }
            }
        }
        for (const Text& t : sc.texts) {
            for (const GlyphQuad& g : sc.layouts[static_cast<std::size_t>(t.layout)].glyphs) {
                quad(page[t.tint], g.source.x, g.source.y, g.source.width, g.source.height,
                     Matrix2D::translation(t.x + g.x, t.y + g.y), g.width, g.height, 1);
            }
        }
        for (const MaskGroup& m : sc.masks) {
            // The box is widened to whole device pixels, so the clip adds no soft edge of its own.
            // The first group, at (40, 120), covers columns 40 to 140 and rows 634 to 734.
            const int left = static_cast<int>(std::floor(m.x));
            const int top = static_cast<int>(std::floor(kHeight - m.y - 100));
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, left, top, static_cast<int>(std::ceil(m.x + 100)) - left,
                            static_cast<int>(std::ceil(kHeight - m.y)) - top);
            cairo_clip(cr);
            cairo_push_group(cr);
            quad(circle, 0, 0, 100, 100, Matrix2D::translation(m.x, m.y), 100, 100, 1);
            // A popped group is placed by the matrix in effect when it was pushed.
            cairo_identity_matrix(cr);
            cairo_push_group(cr);
            for (const Sprite& s : m.content) {
                sprite(s);
            }
            // Groups come off in the reverse of their order: the sprites were pushed last, so they
            // are popped first, and the circle second.
            cairo_pattern_t* content = cairo_pop_group(cr);
            cairo_pattern_t* stencil = cairo_pop_group(cr);
            cairo_surface_t* stencilSurface = nullptr;
            cairo_pattern_get_surface(stencil, &stencilSurface);
            // Changes the stencil's pixels in place, so it has to run before cairo_mask uses them.
            // The surface still belongs to the pattern and is not destroyed separately.
            thresholdAlpha(stencilSurface, kMaskThreshold);
            cairo_set_source(cr, content);
            cairo_mask(cr, stencil);
            cairo_pattern_destroy(content);
            cairo_pattern_destroy(stencil);
            // Removes the group's clip, which would otherwise limit the next group and the next
            // frame.
            cairo_restore(cr);
        }
        // Completes the drawing inside the timed call, so the caller can read the pixels and the
        // measured time includes all the work.
        cairo_surface_flush(target);
    }
};

void BM_FrameEngine(benchmark::State& state) {
    CairoRenderer renderer(kWidth, kHeight);
    const Scene& sc = scene();
    // Textures are made once outside the loop, as DirectCairo makes its patterns in its
    // constructor, so neither benchmark times its uploads.
    auto atlas = renderer.createTexture(sc.atlas);
    auto circle = renderer.createTexture(sc.circle);
    auto page = renderer.createTexture(sc.fontPage);
    for (auto _ : state) {
        drawEngine(renderer, *atlas, *circle, *page);
        benchmark::DoNotOptimize(renderer.framebufferPixels().pixels);
    }
    reportFrameRate(state);
}
// UseRealTime adds "/real_time" to the reported name, which main relies on when it names the pair.
// Both benchmarks use milliseconds, so their times can be divided.
BENCHMARK(BM_FrameEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameDirectCairo(benchmark::State& state) {
    DirectCairo direct;
    for (auto _ : state) {
        direct.draw();
        benchmark::DoNotOptimize(cairo_image_surface_get_data(direct.target));
    }
    reportFrameRate(state);
}
BENCHMARK(BM_FrameDirectCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer's own compositing rounds a little differently from cairo's.
constexpr int kLargestDifference = 6;
constexpr double kShareBeyondTwo = 0.001;

// The engine's first frame, and a later one once its quads are kept, against cairo's.
CheckResult checkFrames() {
    DirectCairo direct;
    direct.draw();
    const Image replay = surfaceImage(direct.target);
    CairoRenderer renderer(kWidth, kHeight);
    const Scene& sc = scene();
    auto atlas = renderer.createTexture(sc.atlas);
    auto circle = renderer.createTexture(sc.circle);
    auto page = renderer.createTexture(sc.fontPage);
    std::string details;
    for (int frame = 1; frame <= 3; ++frame) {
        drawEngine(renderer, *atlas, *circle, *page);
        if (frame == 2) {
            // The second frame is drawn but not compared, so the third follows two identical
            // frames and shows what the renderer gives once it has seen them.
            continue;
        }
        const Image image = renderer.framebufferImage();
        const CheckResult result = frameCheck(
            frame == 1 ? "first frame against cairo's" : "kept frame",
            compareFrames(image.data(), kWidth * 4, replay.data(), kWidth * 4, kWidth, kHeight),
            kLargestDifference, kShareBeyondTwo);
        // Details add up over the frames, so a failure on the third frame still reports the
        // figures of the first.
        details += (details.empty() ? "" : "; ") + result.detail;
        if (!result.passed) {
            return {false, details};
        }
    }
    return {true, details};
}

} // namespace

int main(int argc, char** argv) {
    // The names must match the reported ones exactly, suffix included. The pair has a limit, so
    // running only one of the two benchmarks counts as a miss.
    return runWithRatios(argc, argv,
                         {{"engine frame / direct cairo", "BM_FrameEngine/real_time",
                           "BM_FrameDirectCairo/real_time", 1.0}},
                         checkFrames);
}
