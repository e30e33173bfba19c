// One 600 x 854 frame of nodes (300 sprites, 100 labels, 10 nine-slice panels, 5 clipping
// nodes) drawn by the director through the scene graph, and the very quads its first frame
// emits replayed by tight direct cairo calls, in the same run. Before measuring, the check
// compares a frame of each.
#include "FrameCheck.h"
#include "FrameRate.h"
#include "RatioReporter.h"
#include "TintedSurface.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/SpriteFrameCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace engine;

constexpr int kWidth = 600;
constexpr int kHeight = 854;
const char* const kFrames[] = {"kotak.png",       "list.png",          "lvl.png",
                               "dot.png",         "pentil.png",        "on.png",
                               "off.png",         "panahkanan.png",    "but_opt.png",
                               "bg_foto2.png",    "sample_ingame.png", "ring_foto_86.png",
                               "bulet_kecil.png", "bar_timer_bg.png"};
const Color3B kTints[] = {{255, 255, 255}, {255, 120, 80}, {90, 200, 255}, {250, 220, 60}};
const char* const kLines[] = {"Pertanyaan nomor 12!", "Siapa presiden RI?", "Tantang temanmu",
                              "Skor kamu: 1250 poin", "Waktu habis, coba lagi"};

Scene* buildScene() {
    std::mt19937 rng(11);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(245, 245, 250, 255)));
    auto sprite = [&](float x0, float x1, float y0, float y1) {
        Sprite* s = Sprite::createWithSpriteFrameName(kFrames[rng() % std::size(kFrames)]);
        s->setPosition(uniform(x0, x1), uniform(y0, y1));
        if (rng() % 3 == 0) {
            s->setScale(uniform(0.6f, 1.4f));
        }
        if (rng() % 10 == 0) {
            s->setRotation(uniform(-30, 30));
        }
        if (rng() % 5 == 0) {
            s->setColor(kTints[1 + rng() % 3]);
        }
        if (rng() % 10 == 0) {
            s->setOpacity(150);
        }
        return s;
    };
    for (int i = 0; i < 300; ++i) {
        scene->addChild(sprite(-20, kWidth + 20, -20, kHeight + 20));
    }
    for (int i = 0; i < 10; ++i) {
        Scale9Sprite* panel =
            Scale9Sprite::createWithSpriteFrameName(i % 2 ? "BG_list_full.png" : "kotak.png");
        panel->setContentSize(Size(uniform(120, 300), uniform(60, 150)));
        panel->setAnchorPoint(Vec2());
        panel->setPosition(uniform(0, 300), uniform(0, 700));
        panel->setColor(kTints[rng() % 4]);
        scene->addChild(panel);
    }
    for (int i = 0; i < 100; ++i) {
        Label* label = Label::createWithBMFont(i % 2 ? "Brenvia_fin/centrale_bold.fnt"
                                                     : "Brenvia_fin/centrale_light.fnt",
                                               kLines[i % 5]);
        label->setScale(0.45f);
        label->setAnchorPoint(Vec2());
        label->setPosition(uniform(0, 380), uniform(0, 830));
        label->setColor(i % 4 ? Color3B{30, 53, 76} : kTints[1 + i % 3]);
        scene->addChild(label);
    }
    for (int i = 0; i < 5; ++i) {
        const Vec2 centre(80 + i * 105.0f, 160 + i * 120.0f);
        ClippingNode* clip =
            ClippingNode::create(Sprite::createWithSpriteFrameName("sample_ingame.png"));
        clip->setAlphaThreshold(0.05f);
        clip->setPosition(centre);
        for (int k = 0; k < 3; ++k) {
            clip->addChild(sprite(-60, 60, -60, 60));
        }
        scene->addChild(clip);
    }
    return scene;
}

// Forwards to a renderer and writes down every quad, rectangle and mask step.
class RecordingRenderer final : public Renderer {
public:
    enum class Op { Quad, Rect, BeginMask, EndStencil, EndMask };
    struct Entry {
        Op op;
        TextureDraw draw;
        ColorRGBA color;
        float threshold = 0;
    };

    explicit RecordingRenderer(Renderer& inner) : _inner(inner) {}
    std::vector<Entry> entries;

    int frameWidth() const override { return _inner.frameWidth(); }
    int frameHeight() const override { return _inner.frameHeight(); }
    void setViewport(const Viewport& view) override { _inner.setViewport(view); }
    const Viewport& viewport() const override { return _inner.viewport(); }
    Matrix2D targetTransform() const override { return _inner.targetTransform(); }
    void beginFrame(ColorRGBA color) override { _inner.beginFrame(color); }
    void endFrame() override { _inner.endFrame(); }
    void clear(ColorRGBA color) override { _inner.clear(color); }
    std::shared_ptr<RendererTexture> createTexture(const Image& image) override {
        return _inner.createTexture(image);
    }
    std::shared_ptr<RendererTexture> createTarget(int width, int height) override {
        return _inner.createTarget(width, height);
    }
    void drawQuad(const TextureDraw& draw) override {
        entries.push_back({Op::Quad, draw, {}});
        _inner.drawQuad(draw);
    }
    void drawPolygon(const TextureDraw& draw, const RenderPoint* points,
                     std::size_t count) override {
        _inner.drawPolygon(draw, points, count);
    }
    void drawTriangles(const TextureDraw& draw, const MeshVertex* vertices,
                       std::size_t count) override {
        _inner.drawTriangles(draw, vertices, count);
    }
    void drawRect(const Matrix2D& transform, float width, float height, ColorRGBA color) override {
        TextureDraw box;
        box.transform = transform;
        box.width = width;
        box.height = height;
        entries.push_back({Op::Rect, box, color});
        _inner.drawRect(transform, width, height, color);
    }
    void beginMask(float alphaThreshold) override {
        entries.push_back({Op::BeginMask, {}, {}, alphaThreshold});
        _inner.beginMask(alphaThreshold);
    }
    void endMaskStencil() override {
        entries.push_back({Op::EndStencil, {}, {}});
        _inner.endMaskStencil();
    }
    void endMask() override {
        entries.push_back({Op::EndMask, {}, {}});
        _inner.endMask();
    }
    void pushTarget(const std::shared_ptr<RendererTexture>& target, const Viewport& view) override {
        _inner.pushTarget(target, view);
    }
    void popTarget() override { _inner.popTarget(); }
    bool isVisible(const Matrix2D& transform, float width, float height) const override {
        return _inner.isVisible(transform, width, height);
    }
    PixelView framebufferPixels() const override { return _inner.framebufferPixels(); }
    Image framebufferImage() const override { return _inner.framebufferImage(); }

private:
    Renderer& _inner;
};

struct Setup {
    CairoRenderer renderer{kWidth, kHeight};
    std::vector<RecordingRenderer::Entry> recorded;
    // The pictures of the recorded textures, taken while they exist: drawing through another
    // renderer afterwards makes new renderer copies. The pointers serve as keys only.
    std::map<const RendererTexture*, Image> pictures;
    // The recorded frame, every quad composited afresh.
    Image firstFrame;
    Scene* scene = nullptr;

    Setup() {
        FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) + "/resources");
        Director* director = Director::getInstance();
        View* view = View::create("bench", Size(kWidth, kHeight));
        view->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::NoBorder);
        director->setView(view);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/ui_atlas.json");
        scene = buildScene();
        director->runWithScene(scene);
        RecordingRenderer recorder(renderer);
        director->setRenderer(&recorder);
        director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
        recorded = std::move(recorder.entries);
        firstFrame = renderer.framebufferImage();
        for (const auto& e : recorded) {
            if (e.op == RecordingRenderer::Op::Quad && e.draw.texture &&
                !pictures.count(e.draw.texture)) {
                pictures[e.draw.texture] = e.draw.texture->toImage();
            }
        }
        director->setRenderer(&renderer);
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_NodeFrameEngine(benchmark::State& state) {
    Director* director = Director::getInstance();
    Setup& s = setup();
    for (auto _ : state) {
        director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
        benchmark::DoNotOptimize(s.renderer.framebufferPixels().pixels);
    }
    reportFrameRate(state);
}
BENCHMARK(BM_NodeFrameEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame moving back and forth by a third of a pixel, so that nothing can be kept.
void BM_NodeFrameEngineMoving(benchmark::State& state) {
    Director* director = Director::getInstance();
    Setup& s = setup();
    int frame = 0;
    for (auto _ : state) {
        s.scene->setPositionX(++frame % 2 ? 0.33f : 0.0f);
        director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
        benchmark::DoNotOptimize(s.renderer.framebufferPixels().pixels);
    }
    s.scene->setPositionX(0);
    reportFrameRate(state);
}
BENCHMARK(BM_NodeFrameEngineMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

// The recorded frame by plain cairo, tightly: one pattern per texture and tint made up front
// (a tinted copy of the texture), per quad only its matrices and a fill; each clipped part in
// groups clipped to its stencil's box, the stencil cut at its alpha threshold as the engine
// cuts it.
struct DirectCairo {
    using Op = RecordingRenderer::Op;

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(target);
    std::map<std::pair<const RendererTexture*, std::uint32_t>, cairo_pattern_t*> patterns;
    // The device box of each mask's stencil, in the order of the masks.
    std::vector<cairo_rectangle_int_t> stencilBoxes;

    explicit DirectCairo(const Setup& setup) {
        for (const auto& e : setup.recorded) {
            if (e.op == Op::Quad && e.draw.texture) {
                auto& slot = patterns[{e.draw.texture, e.draw.tint.key()}];
                if (!slot) {
                    cairo_surface_t* surface =
                        createTintedSurface(setup.pictures.at(e.draw.texture), e.draw.tint);
                    slot = cairo_pattern_create_for_surface(surface);
                    cairo_surface_destroy(surface);
                    cairo_pattern_set_extend(slot, CAIRO_EXTEND_PAD);
                    cairo_pattern_set_filter(slot, CAIRO_FILTER_BILINEAR);
                }
            }
        }
        measureStencils(setup.recorded);
    }

    ~DirectCairo() {
        for (auto& [key, pattern] : patterns) {
            cairo_pattern_destroy(pattern);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }

    static cairo_matrix_t device(const Matrix2D& m) {
        cairo_matrix_t out;
        cairo_matrix_init(&out, m.a, -m.b, m.c, -m.d, m.tx, kHeight - m.ty);
        return out;
    }

    void measureStencils(const std::vector<RecordingRenderer::Entry>& entries) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool inStencil = false, any = false;
        for (const auto& e : entries) {
            if (e.op == Op::BeginMask) {
                inStencil = true;
                any = false;
            } else if (e.op == Op::EndStencil) {
                inStencil = false;
                const int left = std::clamp(static_cast<int>(std::floor(x0)), 0, kWidth);
                const int top = std::clamp(static_cast<int>(std::floor(y0)), 0, kHeight);
                const int right = std::clamp(static_cast<int>(std::ceil(x1)), 0, kWidth);
                const int bottom = std::clamp(static_cast<int>(std::ceil(y1)), 0, kHeight);
                stencilBoxes.push_back({left, top, any ? right - left : 0, any ? bottom - top : 0});
            } else if (inStencil && e.op == Op::Quad) {
                const cairo_matrix_t m = device(e.draw.transform);
                for (const auto& [u, v] : {std::pair{0.0f, 0.0f},
                                           {e.draw.width, 0.0f},
                                           {0.0f, e.draw.height},
                                           {e.draw.width, e.draw.height}}) {
                    const double x = m.xx * u + m.xy * v + m.x0;
                    const double y = m.yx * u + m.yy * v + m.y0;
                    x0 = any ? std::min(x0, x) : x;
                    x1 = any ? std::max(x1, x) : x;
                    y0 = any ? std::min(y0, y) : y;
                    y1 = any ? std::max(y1, y) : y;
                    any = true;
                }
            }
        }
    }

    void draw(const std::vector<RecordingRenderer::Entry>& entries) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        std::size_t mask = 0;
        float threshold = 0;
        for (const auto& e : entries) {
            const TextureDraw& d = e.draw;
            switch (e.op) {
            case Op::Rect: {
                const cairo_matrix_t m = device(d.transform);
                cairo_set_matrix(cr, &m);
                cairo_rectangle(cr, 0, 0, d.width, d.height);
                cairo_set_source_rgba(cr, e.color.r / 255.0, e.color.g / 255.0, e.color.b / 255.0,
                                      e.color.a / 255.0);
                cairo_fill(cr);
                break;
            }
            case Op::Quad: {
                const cairo_matrix_t m = device(d.transform);
                cairo_set_matrix(cr, &m);
                cairo_rectangle(cr, 0, 0, d.width, d.height);
                cairo_pattern_t* pattern = patterns[{d.texture, d.tint.key()}];
                cairo_matrix_t toTexture;
                cairo_matrix_init(&toTexture, d.source.width / d.width, 0, 0,
                                  -d.source.height / d.height, d.source.x,
                                  d.source.y + d.source.height);
                cairo_pattern_set_matrix(pattern, &toTexture);
                cairo_set_source(cr, pattern);
                if (d.opacity >= 1.0f) {
                    cairo_fill(cr);
                } else {
                    cairo_save(cr);
                    cairo_clip(cr);
                    cairo_paint_with_alpha(cr, d.opacity);
                    cairo_restore(cr);
                }
                break;
            }
            case Op::BeginMask: {
                const cairo_rectangle_int_t& box = stencilBoxes[mask++];
                threshold = e.threshold;
                cairo_save(cr);
                cairo_identity_matrix(cr);
                cairo_rectangle(cr, box.x, box.y, box.width, box.height);
                cairo_clip(cr);
                cairo_push_group(cr);
                break;
            }
            case Op::EndStencil:
                // A popped group is placed by the matrix in effect when it was pushed.
                cairo_identity_matrix(cr);
                cairo_push_group(cr);
                break;
            case Op::EndMask: {
                cairo_pattern_t* content = cairo_pop_group(cr);
                cairo_pattern_t* stencil = cairo_pop_group(cr);
                cairo_surface_t* stencilSurface = nullptr;
                cairo_pattern_get_surface(stencil, &stencilSurface);
                thresholdAlpha(stencilSurface, threshold);
                cairo_set_source(cr, content);
                cairo_mask(cr, stencil);
                cairo_pattern_destroy(content);
                cairo_pattern_destroy(stencil);
                cairo_restore(cr);
                break;
            }
            }
        }
        cairo_surface_flush(target);
    }
};

void BM_NodeFrameDirectCairo(benchmark::State& state) {
    Setup& s = setup();
    DirectCairo direct(s);
    for (auto _ : state) {
        direct.draw(s.recorded);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(direct.target));
    }
    reportFrameRate(state);
    state.counters["draws"] = static_cast<double>(s.recorded.size());
}
BENCHMARK(BM_NodeFrameDirectCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer's own compositing, and labels drawn from their pictures, round a little
// differently from cairo's.
constexpr int kLargestDifference = 6;
constexpr double kShareBeyondTwo = 0.001;

// The engine's first frame, and a later one once labels and quads are kept, against the cairo
// replay of the first.
CheckResult checkFrames() {
    Setup& s = setup();
    DirectCairo direct(s);
    direct.draw(s.recorded);
    const Image replay =
        Image::fromPremultipliedArgb32(cairo_image_surface_get_data(direct.target), kWidth, kHeight,
                                       cairo_image_surface_get_stride(direct.target));
    auto against = [&](const std::string& what, const Image& frame) {
        return frameCheck(
            what,
            compareFrames(frame.data(), kWidth * 4, replay.data(), kWidth * 4, kWidth, kHeight),
            kLargestDifference, kShareBeyondTwo);
    };
    const CheckResult first = against("first node frame against its cairo replay", s.firstFrame);
    if (!first.passed) {
        return first;
    }
    for (int i = 0; i < 3; ++i) {
        Director::getInstance()->advance(Director::DEFAULT_ANIMATION_INTERVAL);
    }
    const CheckResult kept = against("kept frame", s.renderer.framebufferImage());
    return {kept.passed, first.detail + "; " + kept.detail};
}

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv,
                         {{"node frame / direct cairo", "BM_NodeFrameEngine/real_time",
                           "BM_NodeFrameDirectCairo/real_time"},
                          {"moving node frame / direct cairo", "BM_NodeFrameEngineMoving/real_time",
                           "BM_NodeFrameDirectCairo/real_time"}},
                         checkFrames);
}
