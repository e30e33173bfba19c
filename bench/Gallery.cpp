// Draws the engine's drawing nodes into one PNG through the director, headless: every frame
// of the UI atlas, both bitmap fonts at several sizes, nine-slice panels, a round clipped
// photo with its ring, radial progress at 30 %, a wave grid mid-animation and tinted sprites.
//   gallery [--out gallery.png] [--resources dir] [--photo picture.png]
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Waves3D.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/View.h"
#include "engine/renderer/CairoRenderer.h"
#include "engine/texture/SpriteFrameCache.h"
#include "engine/texture/TextureCache.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using namespace engine;

// Both the view and the renderer take this size, so one unit of layout is one pixel of the PNG.
constexpr float kWidth = 1000;
constexpr float kHeight = 1360;
const std::string kLight = "Brenvia_fin/centrale_light.fnt";
const std::string kBold = "Brenvia_fin/centrale_bold.fnt";
const Color3B kInk{30, 53, 76};
const Color3B kBlue{47, 128, 237};
const Color3B kGreen{46, 204, 113};

// Drawn in this order; a name the atlas does not hold is skipped and leaves no gap.
const char* const kFrames[] = {
    "kotak.png",
    "kotak2.png",
    "list.png",
    "BG_list_top.png",
    "BG_list_bot.png",
    "BG_list_full.png",
    "lvl.png",
    "dot.png",
    "pentil.png",
    "on.png",
    "off.png",
    "panahkanan.png",
    "sample_friend_list.png",
    "sample_ingame.png",
    "bg_foto2.png",
    "ring_foto_54_for_50px.png",
    "ring_foto_86.png",
    "bar_timer_bg.png",
    "but_opt.png",
    "bulet_kecil.png",
    "pembagi.png",
};

// y counted down from the top of the picture.
float down(float y) {
    return kHeight - y;
}

Label* text(Node* parent, const std::string& font, const std::string& string, float scale,
            const Color3B& color, float x, float y, const Vec2& anchor = Vec2(0, 1)) {
    // Returns null when the font gives no label, so callers that go on to use the result must
    // check it. With the default anchor, x and y name the top left corner of the text.
    Label* label = Label::createWithBMFont(font, string);
    if (!label) {
        return nullptr;
    }
    label->setScale(scale);
    label->setColor(color);
    label->setAnchorPoint(anchor);
    label->setPosition(x, down(y));
    parent->addChild(label);
    return label;
}

Node* place(Node* parent, Node* node, float x, float y) {
    // Accepts null, so a sprite that could not be made is simply left out. The position applies to
    // the node's anchor, which must be set to suit.
    if (node) {
        node->setPosition(x, down(y));
        parent->addChild(node);
    }
    return node;
}

void heading(Node* parent, const std::string& title, float x, float y, const Color3B& color) {
    text(parent, kBold, title, 0.55f, color, x, y);
}

// Every atlas frame in rows, each with its name under it, on a dark ground so white shows.
float atlasSection(Node* scene, float top) {
    // x is the left edge of the next cell, rowTop the line the row hangs from, and rowHeight its
    // tallest frame so far.
    float x = 30, rowTop = top + 40, rowHeight = 0;
    heading(scene, "Bingkai atlas", 30, top, Color3B{255, 255, 255});
    for (const char* name : kFrames) {
        Sprite* sprite = Sprite::createWithSpriteFrameName(name);
        if (!sprite) {
            continue;
        }
        const Size size = sprite->getContentSize();
        Label* caption = Label::createWithBMFont(kLight, name);
        // A cell fits the widest of the frame, 100 units and the caption. The caption's content
        // size is unscaled, so it is multiplied by the 0.34 at which text draws it.
        const float cell =
            std::max({size.width, 100.0f, caption ? caption->getContentSize().width * 0.34f : 0});
        // The right margin ends at 970: a cell of 100 at x = 900 would reach 1000 and moves to a
        // new row. The 34 added below the tallest frame leaves room for the captions.
        if (x + cell > kWidth - 30) {
            x = 30;
            rowTop += rowHeight + 34;
            rowHeight = 0;
        }
        // Anchored at the top centre, frames of different heights hang from one line and share the
        // middle of their cell with the caption.
        sprite->setAnchorPoint(Vec2(0.5f, 1));
        place(scene, sprite, x + cell / 2, rowTop);
        text(scene, kLight, name, 0.34f, Color3B{214, 222, 230}, x + cell / 2,
             rowTop + size.height + 4, Vec2(0.5f, 1));
        x += cell + 14;
        rowHeight = std::max(rowHeight, size.height);
    }
    return rowTop + rowHeight + 40;
}

void fontSection(Node* scene, float top) {
    heading(scene, "Huruf", 30, top, kInk);
    const std::string sample = "Siapa presiden pertama\nRepublik Indonesia? 1945";
    float y = top + 46;
    for (float scale : {0.4f, 0.6f, 0.8f}) {
        text(scene, kLight, sample, scale, kInk, 30, y);
        text(scene, kBold, sample, scale, kBlue, 510, y);
        // The step grows with the scale to clear the two lines of the sample: 56, 76 and then 96.
        y += 100 * scale + 16;
    }
    // Accented letters show whether each font has glyphs beyond plain ASCII.
    text(scene, kLight, "centrale_light  ÀÉÎÕÜ àéîõü ñç", 0.5f, kInk, 30, y);
    text(scene, kBold, "centrale_bold  ÀÉÎÕÜ àéîõü ñç", 0.5f, kInk, 510, y);
}

void panelSection(Node* scene, float top) {
    heading(scene, "Panel sembilan potong", 30, top, kInk);
    Scale9Sprite* header = Scale9Sprite::createWithSpriteFrameName("BG_list_top.png");
    Scale9Sprite* body = Scale9Sprite::createWithSpriteFrameName("BG_list_bot.png");
    // The two parts form one panel, so it is drawn only when both exist. The header is 50 high
    // from top + 44, and the body starts exactly where it ends, at top + 94.
    if (header && body) {
        header->setContentSize(Size(300, 50));
        header->setColor(kBlue);
        header->setAnchorPoint(Vec2(0, 1));
        place(scene, header, 30, top + 44);
        text(scene, kBold, "Topik Populer", 0.5f, Color3B{255, 255, 255}, 180, top + 69,
             Vec2(0.5f, 0.5f));
        body->setContentSize(Size(300, 130));
        body->setAnchorPoint(Vec2(0, 1));
        place(scene, body, 30, top + 94);
        text(scene, kLight, "Sejarah Indonesia\nGeografi dunia", 0.45f, kInk, 50, top + 110);
    }
    float x = 360;
    // A small, a wide and a tall box from one frame show that the corners keep their shape while
    // the middle stretches. They start at 360, 424 and 600, and the last ends at 690, clear of the
    // answer button at 710.
    for (Size size : {Size(48, 48), Size(160, 60), Size(90, 130)}) {
        Scale9Sprite* box = Scale9Sprite::createWithSpriteFrameName("kotak.png");
        if (box) {
            box->setContentSize(size);
            box->setColor(Color3B{255, 140, 0});
            box->setAnchorPoint(Vec2(0, 1));
            place(scene, box, x, top + 44);
        }
        x += size.width + 16;
    }
    Scale9Sprite* answer = Scale9Sprite::createWithSpriteFrameName("but_opt.png");
    if (answer) {
        answer->setContentSize(Size(250, 70));
        answer->setColor(kGreen);
        answer->setAnchorPoint(Vec2(0, 1));
        place(scene, answer, 710, top + 44);
        text(scene, kBold, "Soekarno", 0.55f, Color3B{255, 255, 255}, 835, top + 76,
             Vec2(0.5f, 0.5f));
    }
}

void photoSection(Node* scene, float top, const std::string& photoPath) {
    heading(scene, "Foto bulat", 30, top, kInk);
    // Already in engine coordinates, so it goes straight to setPosition and not through place,
    // which would flip y again.
    const Vec2 centre(90, down(top + 110));
    Sprite* stencil = Sprite::createWithSpriteFrameName("bg_foto2.png");
    Sprite* photo = Sprite::create(photoPath);
    if (!stencil || !photo) {
        return;
    }
    // Scaled by width to 86, whatever the size of the source: a photo 172 wide gets 0.5. The
    // height follows the same factor, so nothing is distorted.
    stencil->setScale(86.0f / stencil->getContentSize().width);
    ClippingNode* clip = ClippingNode::create(stencil);
    // The photo shows only where the stencil's alpha is above this value, so the transparent
    // corners cut it off.
    clip->setAlphaThreshold(0.05f);
    photo->setScale(86.0f / photo->getContentSize().width);
    clip->addChild(photo);
    // Stencil and photo keep their default positions and share the clip's origin, so moving the
    // clip moves both together.
    clip->setPosition(centre);
    scene->addChild(clip);
    // The ring is a sibling added after the clip: it is not cut by the stencil and lies over the
    // photo's edge.
    if (Sprite* ring = Sprite::createWithSpriteFrameName("ring_foto_86.png")) {
        ring->setPosition(centre);
        scene->addChild(ring);
    }
    // The placeholder with the small ring, as the friend rows show it.
    Sprite* small = Sprite::createWithSpriteFrameName("sample_friend_list.png");
    Sprite* smallRing = Sprite::createWithSpriteFrameName("ring_foto_54_for_50px.png");
    if (small && smallRing) {
        small->setPosition(centre + Vec2(110, 0));
        smallRing->setPosition(centre + Vec2(110, 0));
        scene->addChild(small);
        scene->addChild(smallRing);
    }
}

void progressSection(Node* scene, float top) {
    heading(scene, "Progres 30 %", 290, top, kInk);
    const Vec2 timerCentre(350, down(top + 110));
    if (Sprite* ring = Sprite::createWithSpriteFrameName("bar_timer_bg.png")) {
        // The colour is set on the sprite itself, before the timer takes it over. At 30 % the
        // timer shows 108 of the 360 degrees.
        ring->setColor(Color3B{255, 61, 0});
        ProgressTimer* timer = ProgressTimer::create(ring);
        timer->setPercentage(30);
        timer->setPosition(timerCentre);
        scene->addChild(timer);
        // Made at 0, 0 and moved afterwards, because timerCentre has already been through down()
        // and text would apply it a second time.
        Label* seconds = text(scene, kBold, "3", 0.8f, kInk, 0, 0, Vec2(0.5f, 0.5f));
        if (seconds) {
            seconds->setPosition(timerCentre);
        }
    }
    const Vec2 xpCentre(470, down(top + 110));
    Sprite* back = Sprite::createWithSpriteFrameName("lvl.png");
    Sprite* arc = Sprite::createWithSpriteFrameName("lvl.png");
    // Two sprites of one frame: the grey one stays whole as the track, and the green one, added
    // later, covers 30 % of it.
    if (back && arc) {
        back->setColor(Color3B{214, 222, 230});
        back->setPosition(xpCentre);
        scene->addChild(back);
        arc->setColor(kGreen);
        ProgressTimer* xp = ProgressTimer::create(arc);
        xp->setPercentage(30);
        xp->setPosition(xpCentre);
        scene->addChild(xp);
        Label* level = text(scene, kBold, "12", 0.7f, kInk, 0, 0, Vec2(0.5f, 0.5f));
        if (level) {
            level->setPosition(xpCentre);
        }
    }
}

NodeGrid* waveSection(Node* scene, float top) {
    heading(scene, "Gelombang", 540, top, kInk);
    // The origin is the lower left corner, so the area reaches up from top + 230 to top + 50.
    const Rect area(540, down(top + 230), 200, 180);
    NodeGrid* grid = NodeGrid::create(area);
    // Stripes behind the emblem show how the mesh bends the content.
    for (int i = 0; i < 9; ++i) {
        Sprite* bar = Sprite::createWithSpriteFrameName("kotak2.png");
        if (bar) {
            bar->setColor(i % 2 ? Color3B{184, 214, 248} : Color3B{47, 128, 237});
            bar->setAnchorPoint(Vec2());
            // Anchored at the lower left, each bar is stretched from its own size to the full
            // width and a ninth of the height, 180 / 9 = 20. Bar 3 therefore starts 60 above the
            // bottom, and the nine fill the area without gaps.
            bar->setScaleX(area.size.width / bar->getContentSize().width);
            bar->setScaleY(area.size.height / 9 / bar->getContentSize().height);
            bar->setPosition(area.origin.x, area.origin.y + area.size.height * i / 9);
            grid->addChild(bar);
        }
    }
    Sprite* circle = Sprite::create("img/cir_60.png");
    if (circle) {
        circle->setColor(Color3B{156, 39, 176});
        circle->setScale(1.6f);
        circle->setPosition(area.getMidX(), area.getMidY());
        grid->addChild(circle);
    }
    scene->addChild(grid);
    // Added to the scene and not to the grid, so the face stays still and undistorted while the
    // circle beneath it waves.
    if (Sprite* face = Sprite::create("img/face_60.png")) {
        face->setColor(Color3B{0, 0, 0});
        face->setScale(0.85f * 1.6f);
        face->setPosition(area.getMidX(), area.getMidY());
        scene->addChild(face);
    }
    // The mesh has 15 x 10 cells over the 200 x 180 area. The action moves only as the director
    // advances, so the time passed in main picks the moment shown.
    grid->runAction(Waves3D::create(10.0f, Size(15, 10), 10, 40));
    return grid;
}

void tintSection(Node* scene, float top) {
    heading(scene, "Warna", 770, top, kInk);
    const Color3B tints[] = {{255, 255, 255}, {231, 76, 60}, {47, 128, 237}, {241, 196, 15}};
    float x = 790;
    for (const Color3B& tint : tints) {
        if (Sprite* sprite = Sprite::createWithSpriteFrameName("kotak.png")) {
            sprite->setColor(tint);
            place(scene, sprite, x, top + 80);
        }
        if (Sprite* arrow = Sprite::createWithSpriteFrameName("panahkanan.png")) {
            // White leaves the frame's own colour, but a white arrow would hardly show on the
            // light ground, so the first one is drawn in ink.
            arrow->setColor(tint == tints[0] ? kInk : tint);
            place(scene, arrow, x, top + 150);
        }
        // Four columns at 790, 846, 902 and 958 stay within the width of 1000; a fifth would not
        // fit.
        x += 56;
    }
    Sprite* faded = Sprite::createWithSpriteFrameName("pentil.png");
    if (faded) {
        // Opacity runs to 255, so 110 is about 43 %.
        faded->setOpacity(110);
        place(scene, faded, 790, top + 200);
        text(scene, kLight, "opacity 110", 0.35f, kInk, 815, top + 200, Vec2(0, 0.5f));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string out = "gallery.png";
    std::string resources = std::string(BRENVIA_SOURCE_DIR) + "/resources";
    std::string photo = std::string(BRENVIA_SOURCE_DIR) + "/devserver/content/fb/fb_profile_04.png";
    // Arguments are read in pairs, and the bound keeps argv[i + 1] inside the array.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--out") {
            out = argv[i + 1];
        } else if (flag == "--resources") {
            resources = argv[i + 1];
        } else if (flag == "--photo") {
            photo = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: %s [--out f.png] [--resources dir] [--photo f.png]\n",
                         argv[0]);
            return 2;
        }
    }
    // argc counts the program name, so complete pairs make it odd. An even count means a last flag
    // without its value, which the loop above passed over.
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s [--out f.png] [--resources dir] [--photo f.png]\n",
                     argv[0]);
        return 2;
    }

    // Must come before the atlas and the fonts are loaded, since their paths are relative to this
    // root.
    FileUtils::getInstance()->setResourceRoot(resources);
    Director* director = Director::getInstance();
    View* view = View::create("gallery", Size(kWidth, kHeight));
    director->setView(view);
    CairoRenderer renderer(static_cast<int>(kWidth), static_cast<int>(kHeight));
    // The director gets a pointer to a local, so the renderer has to outlive every frame advanced
    // below.
    director->setRenderer(&renderer);
    // The sections look their frames up by name in this cache, so it is filled before the scene is
    // built.
    if (!SpriteFrameCache::getInstance()->addSpriteFramesWithFile("ui/ui_atlas.json")) {
        return 1;
    }

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(236, 244, 253, 255)));
    // The atlas ground has a fixed height and the later sections are placed from it. Adding frames
    // that need more rows means raising it, along with kHeight.
    const float atlasBottom = 560;
    LayerColor* dark = LayerColor::create(Color4B(44, 56, 72, 255), kWidth, atlasBottom);
    // The layer is placed by its lower left corner: down(560) = 800, and it reaches from there to
    // the top edge at 1360. Added after the light ground and before the sections, it lies between
    // them.
    dark->setPosition(0, down(atlasBottom));
    scene->addChild(dark);
    atlasSection(scene, 24);
    fontSection(scene, atlasBottom + 20);
    panelSection(scene, atlasBottom + 330);
    // Photo, progress and wave share one band from 1120 and are told apart by their own x values;
    // the wave area ends at 1350, just inside the picture.
    photoSection(scene, atlasBottom + 560, photo);
    progressSection(scene, atlasBottom + 560);
    waveSection(scene, atlasBottom + 560);
    tintSection(scene, atlasBottom + 540);

    director->runWithScene(scene);
    // A little over a third into the 10 s wave.
    director->advance(3.5);
    // Read only after advance, which updates the scene and draws it into the renderer.
    const Image image = renderer.framebufferImage();
    if (!image.saveToPng(out)) {
        std::fprintf(stderr, "gallery: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("gallery: wrote %s (%d x %d)\n", out.c_str(), image.width(), image.height());
    director->end();
    // Gives the director one more frame after end(), while the renderer still exists.
    director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
    return 0;
}
