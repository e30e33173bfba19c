// One 600 x 854 frame of nodes (300 sprites, 100 labels, 10 nine-slice panels, 5 clipping
// nodes) drawn by the director through the scene graph, still and with every node moving, and
// the same frames drawn by tight direct cairo calls from the bench's own description of the
// scene (positions, scales, turns, tints, texts), in the same run. The baseline never looks at
// what the engine drew: it places every quad itself, so a node misplaced by the scene graph, the
// nodes or the renderer shows as a difference. Before measuring, the check compares a still, a
// kept and a moving frame of each. Goals: at least 120 fps still and moving in every run, the
// engine at most 1.0 x the baseline still and 0.8 x moving; a missed goal exits 1 (--report-only
// prints it without failing).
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
#include "engine/font/FontCache.h"
#include "engine/font/TextLayout.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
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
const Color4B kBackground(245, 245, 250, 255);
constexpr float kLabelScale = 0.45f;
const char* const kStencilFrame = "sample_ingame.png";
constexpr float kStencilThreshold = 0.05f;

// The scene as data: what both the engine's nodes and the baseline are made from.
struct SpriteItem {
    std::string frame;
    Vec2 position;
    float scale = 1.0f;
    float rotation = 0.0f;
    Color3B tint{255, 255, 255};
    std::uint8_t opacity = 255;
};
struct PanelItem {
    std::string frame;
    Size size;
    Vec2 position; // of its bottom-left corner
    Color3B tint;
};
struct LabelItem {
    std::string font;
    std::string text;
    Vec2 position; // of its bottom-left corner
    Color3B color;
};
struct ClipItem {
    Vec2 centre;
    std::vector<SpriteItem> children;
};
struct SceneItems {
    std::vector<SpriteItem> sprites;
    std::vector<PanelItem> panels;
    std::vector<LabelItem> labels;
    std::vector<ClipItem> clips;
};

SceneItems describeScene() {
    std::mt19937 rng(11);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    auto sprite = [&](float x0, float x1, float y0, float y1) {
        SpriteItem s;
        s.frame = kFrames[rng() % std::size(kFrames)];
        s.position = Vec2(uniform(x0, x1), uniform(y0, y1));
        if (rng() % 3 == 0) {
            s.scale = uniform(0.6f, 1.4f);
        }
        if (rng() % 10 == 0) {
            s.rotation = uniform(-30, 30);
        }
        if (rng() % 5 == 0) {
            s.tint = kTints[1 + rng() % 3];
        }
        if (rng() % 10 == 0) {
            s.opacity = 150;
        }
        return s;
    };
    SceneItems items;
    for (int i = 0; i < 300; ++i) {
        items.sprites.push_back(sprite(-20, kWidth + 20, -20, kHeight + 20));
    }
    for (int i = 0; i < 10; ++i) {
        PanelItem panel;
        panel.frame = i % 2 ? "BG_list_full.png" : "kotak.png";
        panel.size = Size(uniform(120, 300), uniform(60, 150));
        panel.position = Vec2(uniform(0, 300), uniform(0, 700));
        panel.tint = kTints[rng() % 4];
        items.panels.push_back(panel);
    }
    for (int i = 0; i < 100; ++i) {
        LabelItem label;
        label.font = i % 2 ? "Brenvia_fin/centrale_bold.fnt" : "Brenvia_fin/centrale_light.fnt";
        label.text = kLines[i % 5];
        label.position = Vec2(uniform(0, 380), uniform(0, 830));
        label.color = i % 4 ? Color3B{30, 53, 76} : kTints[1 + i % 3];
        items.labels.push_back(label);
    }
    for (int i = 0; i < 5; ++i) {
        ClipItem clip;
        clip.centre = Vec2(80 + i * 105.0f, 160 + i * 120.0f);
        for (int k = 0; k < 3; ++k) {
            clip.children.push_back(sprite(-60, 60, -60, 60));
        }
        items.clips.push_back(clip);
    }
    return items;
}

Sprite* makeSprite(const SpriteItem& item) {
    Sprite* s = Sprite::createWithSpriteFrameName(item.frame);
    s->setPosition(item.position);
    s->setScale(item.scale);
    s->setRotation(item.rotation);
    s->setColor(item.tint);
    s->setOpacity(item.opacity);
    return s;
}

Scene* buildScene(const SceneItems& items) {
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(kBackground));
    for (const SpriteItem& item : items.sprites) {
        scene->addChild(makeSprite(item));
    }
    for (const PanelItem& item : items.panels) {
        Scale9Sprite* panel = Scale9Sprite::createWithSpriteFrameName(item.frame);
        panel->setContentSize(item.size);
        panel->setAnchorPoint(Vec2());
        panel->setPosition(item.position);
        panel->setColor(item.tint);
        scene->addChild(panel);
    }
    for (const LabelItem& item : items.labels) {
        Label* label = Label::createWithBMFont(item.font, item.text);
        label->setScale(kLabelScale);
        label->setAnchorPoint(Vec2());
        label->setPosition(item.position);
        label->setColor(item.color);
        scene->addChild(label);
    }
    for (const ClipItem& item : items.clips) {
        ClippingNode* clip = ClippingNode::create(Sprite::createWithSpriteFrameName(kStencilFrame));
        clip->setAlphaThreshold(kStencilThreshold);
        clip->setPosition(item.centre);
        for (const SpriteItem& child : item.children) {
            clip->addChild(makeSprite(child));
        }
        scene->addChild(clip);
    }
    return scene;
}

// Where the scene stands in moving frame `i`: it drifts right by 0.37 of a pixel a frame and
// starts again every 32 frames, so that every node moves in every frame, by parts of a pixel.
float movingOffset(int frame) {
    return 0.37f * static_cast<float>(frame % 32);
}

struct Setup {
    CairoRenderer renderer{kWidth, kHeight};
    SceneItems items = describeScene();
    Scene* scene = nullptr;
    // The engine's first frame: nothing kept yet, nothing moving.
    Image firstFrame;

    Setup() {
        FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) + "/resources");
        Director* director = Director::getInstance();
        View* view = View::create("bench", Size(kWidth, kHeight));
        view->setDesignResolutionSize(kWidth, kHeight, ResolutionPolicy::NoBorder);
        director->setView(view);
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/ui_atlas.json");
        scene = buildScene(items);
        director->runWithScene(scene);
        director->setRenderer(&renderer);
        director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
        firstFrame = renderer.framebufferImage();
    }

    void frame() { Director::getInstance()->advance(Director::DEFAULT_ANIMATION_INTERVAL); }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_NodeFrameEngine(benchmark::State& state) {
    Setup& s = setup();
    s.scene->setPositionX(0);
    for (auto _ : state) {
        s.frame();
        benchmark::DoNotOptimize(s.renderer.framebufferPixels().pixels);
    }
    reportFrameRate(state);
}
BENCHMARK(BM_NodeFrameEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NodeFrameEngineMoving(benchmark::State& state) {
    Setup& s = setup();
    int frame = 0;
    for (auto _ : state) {
        s.scene->setPositionX(movingOffset(++frame));
        s.frame();
        benchmark::DoNotOptimize(s.renderer.framebufferPixels().pixels);
    }
    s.scene->setPositionX(0);
    reportFrameRate(state);
}
BENCHMARK(BM_NodeFrameEngineMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

// The described scene by plain cairo, as a careful programmer would draw it: one pattern per
// picture and tint made up front (a tinted copy), per quad only its matrices and a fill; each
// clipped part in groups clipped to its stencil's box, the stencil cut at its alpha threshold.
// The same rules of the picture as the engine's: in a moving frame whatever slides starts on a
// whole pixel; a nine-slice's inner edges lie on whole pixels.
struct DirectCairo {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(target);
    std::map<std::pair<const Image*, std::uint32_t>, cairo_pattern_t*> patterns;
    const SceneItems& items;

    struct Font {
        std::shared_ptr<BitmapFont> font;
        std::vector<const Image*> pages;
    };
    std::map<std::string, Font> fonts;
    std::map<std::string, TextLayout> layouts;

    explicit DirectCairo(const SceneItems& sceneItems) : items(sceneItems) {
        for (const LabelItem& label : items.labels) {
            Font& font = fonts[label.font];
            if (!font.font) {
                font.font = FontCache::getInstance()->get(label.font);
                for (std::size_t i = 0; i < font.font->pageFiles().size(); ++i) {
                    font.pages.push_back(&TextureCache::getInstance()
                                              ->addImage(font.font->pagePath(static_cast<int>(i)))
                                              ->getImage());
                }
            }
            if (!layouts.count(label.font + "\n" + label.text)) {
                layouts[label.font + "\n" + label.text] = layoutText(*font.font, label.text);
            }
        }
    }

    ~DirectCairo() {
        for (auto& [key, pattern] : patterns) {
            cairo_pattern_destroy(pattern);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }

    cairo_pattern_t* pattern(const Image& image, const Color3B& tint) {
        const Tint t{tint.r, tint.g, tint.b};
        cairo_pattern_t*& slot = patterns[{&image, t.key()}];
        if (!slot) {
            cairo_surface_t* surface = createTintedSurface(image, t);
            slot = cairo_pattern_create_for_surface(surface);
            cairo_surface_destroy(surface);
            cairo_pattern_set_extend(slot, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(slot, CAIRO_FILTER_BILINEAR);
        }
        return slot;
    }

    // Position, then turn (degrees clockwise), then scale, about the anchor (in points).
    static Matrix2D local(Vec2 position, float scale, float rotation, Vec2 anchor) {
        const double radians = static_cast<double>(rotation) * std::numbers::pi / 180.0;
        const auto cosine = static_cast<float>(std::cos(radians));
        const auto sine = static_cast<float>(std::sin(radians));
        Matrix2D m{scale * cosine, -scale * sine, scale * sine, scale * cosine, 0, 0};
        m.tx = position.x - (m.a * anchor.x + m.c * anchor.y);
        m.ty = position.y - (m.b * anchor.x + m.d * anchor.y);
        return m;
    }

    // In a moving frame everything slides (nothing turns or grows), so it starts on a whole
    // pixel (pixel rows count down).
    static Matrix2D placed(Matrix2D m, bool moving) {
        if (moving) {
            m.tx = std::floor(m.tx + 0.5f);
            m.ty =
                static_cast<float>(kHeight) - std::floor(static_cast<float>(kHeight) - m.ty + 0.5f);
        }
        return m;
    }

    static cairo_matrix_t device(const Matrix2D& m) {
        cairo_matrix_t out;
        cairo_matrix_init(&out, m.a, -m.b, m.c, -m.d, m.tx, kHeight - m.ty);
        return out;
    }

    // A box of `width` x `height` points at `m`, showing `source` of the picture.
    void quad(const Matrix2D& m, float width, float height, const PixelRect& source,
              cairo_pattern_t* picture, float opacity) {
        const cairo_matrix_t d = device(m);
        cairo_set_matrix(cr, &d);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_matrix_t toTexture;
        cairo_matrix_init(&toTexture, source.width / width, 0, 0, -source.height / height, source.x,
                          source.y + source.height);
        cairo_pattern_set_matrix(picture, &toTexture);
        cairo_set_source(cr, picture);
        if (opacity >= 1.0f) {
            cairo_fill(cr);
        } else {
            cairo_save(cr);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, opacity);
            cairo_restore(cr);
        }
    }

    void sprite(const Matrix2D& parent, const SpriteItem& item, bool moving) {
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(item.frame);
        const Rect& r = frame->getRect();
        const Matrix2D m = placed(parent * local(item.position, item.scale, item.rotation,
                                                 Vec2(r.size.width * 0.5f, r.size.height * 0.5f)),
                                  moving);
        quad(m, r.size.width, r.size.height, {r.origin.x, r.origin.y, r.size.width, r.size.height},
             pattern(frame->getTexture()->getImage(), item.tint),
             static_cast<float>(item.opacity) / 255.0f);
    }

    // Splits a side into its start, middle and end; the inner edges on whole pixels of the
    // side's map `scale` * x + `offset`.
    static void spans(float length, float start, float end, float scale, float offset,
                      float out[4]) {
        out[0] = 0;
        out[1] = start;
        out[2] = length - end;
        out[3] = length;
        for (int i = 1; i <= 2; ++i) {
            const float snapped = (std::round(out[i] * scale + offset) - offset) / scale;
            out[i] = std::clamp(snapped, out[i - 1], out[3]);
        }
    }

    void panel(const Matrix2D& parent, const PanelItem& item, bool moving) {
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(item.frame);
        const Rect& r = frame->getRect();
        const Insets in = frame->getSlice();
        const Matrix2D m =
            placed(parent * Matrix2D::translation(item.position.x, item.position.y), moving);
        const float su[4] = {r.origin.x, r.origin.x + in.left, r.origin.x + r.size.width - in.right,
                             r.origin.x + r.size.width};
        const float sv[4] = {r.origin.y, r.origin.y + in.top,
                             r.origin.y + r.size.height - in.bottom, r.origin.y + r.size.height};
        float dx[4];
        float dy[4];
        spans(item.size.width, in.left, in.right, m.a, m.tx, dx);
        spans(item.size.height, in.bottom, in.top, m.d, m.ty, dy);
        cairo_pattern_t* picture = pattern(frame->getTexture()->getImage(), item.tint);
        for (int row = 0; row < 3; ++row) {
            const int localRow = 2 - row; // texture rows run down, local ones up
            for (int col = 0; col < 3; ++col) {
                const float w = dx[col + 1] - dx[col];
                const float h = dy[localRow + 1] - dy[localRow];
                if (w > 0 && h > 0) {
                    quad(m * Matrix2D::translation(dx[col], dy[localRow]), w, h,
                         {su[col], sv[row], su[col + 1] - su[col], sv[row + 1] - sv[row]}, picture,
                         1.0f);
                }
            }
        }
    }

    void label(const Matrix2D& parent, const LabelItem& item, bool moving) {
        const Font& font = fonts.at(item.font);
        const TextLayout& layout = layouts.at(item.font + "\n" + item.text);
        const Matrix2D m = placed(parent * local(item.position, kLabelScale, 0, Vec2()), moving);
        for (const GlyphQuad& g : layout.glyphs) {
            quad(m * Matrix2D::translation(g.x, g.y), g.width, g.height, g.source,
                 pattern(*font.pages.at(static_cast<std::size_t>(g.page)), item.color), 1.0f);
        }
    }

    void clip(const Matrix2D& parent, const ClipItem& item, bool moving) {
        const Matrix2D at = parent * Matrix2D::translation(item.centre.x, item.centre.y);
        SpriteItem stencil;
        stencil.frame = kStencilFrame;
        SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(kStencilFrame);
        const Size& size = frame->getRect().size;
        const Matrix2D sm =
            placed(at * local({}, 1, 0, Vec2(size.width * 0.5f, size.height * 0.5f)), moving);
        const int left = std::clamp(static_cast<int>(std::floor(sm.tx)), 0, kWidth);
        const int top =
            std::clamp(static_cast<int>(std::floor(kHeight - sm.ty - size.height)), 0, kHeight);
        const int right = std::clamp(static_cast<int>(std::ceil(sm.tx + size.width)), 0, kWidth);
        const int bottom = std::clamp(static_cast<int>(std::ceil(kHeight - sm.ty)), 0, kHeight);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_clip(cr);
        cairo_push_group(cr);
        sprite(at, stencil, moving);
        // A popped group is placed by the matrix in effect when it was pushed.
        cairo_identity_matrix(cr);
        cairo_push_group(cr);
        for (const SpriteItem& child : item.children) {
            sprite(at, child, moving);
        }
        cairo_identity_matrix(cr);
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_surface_t* maskSurface = nullptr;
        cairo_pattern_get_surface(mask, &maskSurface);
        thresholdAlpha(maskSurface, kStencilThreshold);
        cairo_set_source(cr, content);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(content);
        cairo_pattern_destroy(mask);
        cairo_restore(cr);
    }

    // The scene moved right by `offset` points; `moving` when it stood elsewhere the frame before.
    void draw(float offset, bool moving) {
        // The background layer moves with the scene, uncovering the frame's black.
        cairo_identity_matrix(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_rectangle(cr, offset, 0, kWidth, kHeight);
        cairo_set_source_rgb(cr, kBackground.r / 255.0, kBackground.g / 255.0,
                             kBackground.b / 255.0);
        cairo_fill(cr);
        const Matrix2D scene = Matrix2D::translation(offset, 0);
        for (const SpriteItem& item : items.sprites) {
            sprite(scene, item, moving);
        }
        for (const PanelItem& item : items.panels) {
            panel(scene, item, moving);
        }
        for (const LabelItem& item : items.labels) {
            label(scene, item, moving);
        }
        for (const ClipItem& item : items.clips) {
            clip(scene, item, moving);
        }
        cairo_surface_flush(target);
    }

    Image picture() const {
        return Image::fromPremultipliedArgb32(cairo_image_surface_get_data(target), kWidth, kHeight,
                                              cairo_image_surface_get_stride(target));
    }
};

void BM_NodeFrameDirectCairo(benchmark::State& state) {
    DirectCairo direct(setup().items);
    for (auto _ : state) {
        direct.draw(0, false);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(direct.target));
    }
    reportFrameRate(state);
}
BENCHMARK(BM_NodeFrameDirectCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NodeFrameDirectCairoMoving(benchmark::State& state) {
    DirectCairo direct(setup().items);
    int frame = 0;
    for (auto _ : state) {
        direct.draw(movingOffset(++frame), true);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(direct.target));
    }
    reportFrameRate(state);
}
BENCHMARK(BM_NodeFrameDirectCairoMoving)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cairo's compositing and the renderer's round a little differently, and labels drawn from their
// pictures differ from their glyphs drawn one by one by a step or two: no channel more than 6
// apart, at most 0.1 % of the pixels more than 2 apart. A node one pixel off fails this at once.
constexpr int kLargestDifference = 6;
constexpr double kShareBeyondTwo = 0.001;

// The engine's first frame, a later still one (quads and labels kept) and a moving one against
// the baseline's drawings of the described scene.
CheckResult checkFrames() {
    Setup& s = setup();
    DirectCairo direct(s.items);
    auto against = [&](const std::string& what, const Image& frame) {
        const Image baseline = direct.picture();
        return frameCheck(
            what,
            compareFrames(frame.data(), kWidth * 4, baseline.data(), kWidth * 4, kWidth, kHeight),
            kLargestDifference, kShareBeyondTwo);
    };
    direct.draw(0, false);
    std::vector<CheckResult> results{against("first node frame", s.firstFrame)};
    for (int i = 0; i < 3; ++i) {
        s.frame();
    }
    results.push_back(against("kept frame", s.renderer.framebufferImage()));
    for (int frame = 1; frame <= 7; ++frame) {
        s.scene->setPositionX(movingOffset(frame));
        s.frame();
    }
    direct.draw(movingOffset(7), true);
    results.push_back(against("moving frame", s.renderer.framebufferImage()));
    s.scene->setPositionX(0);
    s.frame();
    CheckResult all{true, ""};
    for (const CheckResult& result : results) {
        all.passed = all.passed && result.passed;
        all.detail += (all.detail.empty() ? "" : "; ") + result.detail;
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(
        argc, argv,
        {{"node frame / direct cairo", "BM_NodeFrameEngine/real_time",
          "BM_NodeFrameDirectCairo/real_time", 1.0},
         {"moving node frame / direct cairo", "BM_NodeFrameEngineMoving/real_time",
          "BM_NodeFrameDirectCairoMoving/real_time", 0.8}},
        checkFrames,
        {{"node frame", "BM_NodeFrameEngine/real_time", "fps", 120.0},
         {"moving node frame", "BM_NodeFrameEngineMoving/real_time", "fps", 120.0}});
}
