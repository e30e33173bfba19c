/*
 * Checks how sprites, colour layers and nine-slice panels reach the framebuffer: scaling to the
 * frame, tint, opacity, flips, placement between pixels and stretched slices. Most tests build a
 * small picture of flat colours, show it in a new scene through frame() and read pixels whose
 * colour follows from simple arithmetic. Expected values are RGBA, and untouched areas stay opaque
 * black. Tolerances appear where blending or multiplying has to round. The tests on creation and
 * insets read properties and draw nothing.
 */
#include "NodeTestSupport.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/texture/TextureCache.h"

namespace {

using namespace engine;
using nodetest::LogCapture;
using testpix::near;

class SpriteDrawingTest : public nodetest::NodeTest {
protected:
    Texture2D* texture(const Image& image, const std::string& key) {
        return TextureCache::getInstance()->addImage(image, key);
    }
    // A sprite of a solid 20 x 20 picture with its bottom-left corner at (x, y).
    Sprite* solidSprite(std::uint8_t r, std::uint8_t g, std::uint8_t b, float x, float y) {
        // The cache key is spelled from the colour, for instance "solid25500" for pure red, so
        // sprites of one colour ask for the same entry.
        Sprite* sprite = Sprite::createWithTexture(
            texture(testpix::solid(20, 20, r, g, b),
                    "solid" + std::to_string(r) + std::to_string(g) + std::to_string(b)));
        sprite->setAnchorPoint(Vec2());
        sprite->setPosition(x, y);
        return sprite;
    }
};

TEST_F(SpriteDrawingTest, TheSceneIsDrawnInDesignPointsThroughTheViewsFit) {
    // Frame 60 x 50 showing a 120 x 100 design area: half a pixel per point, y up.
    setUpDisplay(60, 50, 120, 100);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 20, 10));
    const Image image = frame(scene);
    // The 20 x 10 layer becomes 10 x 5 pixels at the bottom left: columns 0..9, rows 45..49. The
    // next points lie just past its right and top edges. They are read directly because at()
    // expects one pixel per point.
    EXPECT_EQ(image.pixel(0, 49), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(9, 45), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(10, 49), 0x000000FFu);
    EXPECT_EQ(image.pixel(0, 44), 0x000000FFu);
    EXPECT_EQ(image.pixel(0, 0), 0x000000FFu);
}

TEST_F(SpriteDrawingTest, ATintMultipliesTheTextureColour) {
    Scene* scene = Scene::create();
    Sprite* sprite = solidSprite(200, 100, 50, 10, 10);
    sprite->setColor(Color3B{128, 255, 64});
    scene->addChild(sprite);
    const Image image = frame(scene);
    // 200 * 128 / 255, 100 * 255 / 255, 50 * 64 / 255.
    EXPECT_TRUE(near(at(image, 20, 20), 0x64640CFFu, 2)) << std::hex << at(image, 20, 20);
}

TEST_F(SpriteDrawingTest, OpacityCascadesOnlyWhereEnabled) {
    struct Case {
        bool cascade;
        std::uint32_t expected;
    } cases[] = {{true, 0x800000FFu}, {false, 0xFF0000FFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cascade);
        Scene* scene = Scene::create();
        Node* parent = Node::create();
        // The flag of the node that holds the opacity decides. The middle node passes opacity on
        // in both cases, so when the parent's flag is off the sprite stays fully red, and when it
        // is on 128 reaches it through two levels.
        parent->setCascadeOpacityEnabled(c.cascade);
        parent->setOpacity(128);
        Node* middle = Node::create();
        middle->setCascadeOpacityEnabled(true);
        parent->addChild(middle);
        middle->addChild(solidSprite(255, 0, 0, 10, 10));
        scene->addChild(parent);
        const Image image = frame(scene);
        EXPECT_TRUE(near(at(image, 20, 20), c.expected, 1)) << std::hex << at(image, 20, 20);
    }
}

TEST_F(SpriteDrawingTest, AnInvisibleSubtreeIsSkipped) {
    Scene* scene = Scene::create();
    Node* hidden = Node::create();
    hidden->setVisible(false);
    hidden->addChild(solidSprite(255, 0, 0, 10, 10));
    scene->addChild(hidden);
    Sprite* shown = solidSprite(0, 255, 0, 50, 10);
    scene->addChild(shown);
    Image image = frame(scene);
    // The sprite itself is still visible; its hidden parent alone keeps it off the frame, and the
    // sibling after it is drawn all the same.
    EXPECT_EQ(at(image, 20, 20), 0x000000FFu);
    EXPECT_EQ(at(image, 60, 20), 0x00FF00FFu);
    shown->setVisible(false);
    image = frame(scene);
    EXPECT_EQ(at(image, 60, 20), 0x000000FFu);
}

TEST_F(SpriteDrawingTest, FlipsMirrorThePictureInsideItsBox) {
    Image picture = testpix::solid(20, 20, 0, 0, 255);
    testpix::fillRect(picture, 0, 0, 10, 10, 0xFF0000FF); // top-left quarter red
    Texture2D* tex = texture(picture, "quarters");
    struct Case {
        bool x, y;
        // The centre of the red quarter in y-up points: the picture's top-left quarter lies at (5,
        // 15) when nothing is flipped.
        int redX, redY;
    } cases[] = {
        {false, false, 5, 15}, {true, false, 15, 15}, {false, true, 5, 5}, {true, true, 15, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + std::to_string(c.y));
        Scene* scene = Scene::create();
        Sprite* sprite = Sprite::createWithTexture(tex);
        sprite->setAnchorPoint(Vec2());
        sprite->setFlippedX(c.x);
        sprite->setFlippedY(c.y);
        scene->addChild(sprite);
        const Image image = frame(scene);
        EXPECT_EQ(at(image, c.redX, c.redY), 0xFF0000FFu);
        // The quarter diagonally opposite must be blue: flipped in x, red is at (15, 15) and blue
        // at (5, 5).
        EXPECT_EQ(at(image, 20 - c.redX, 20 - c.redY), 0x0000FFFFu);
    }
}

// Drawn where it stood in the last frame, a sprite lands exactly (edge pixels partly covered);
// moved since, with its size and turn unchanged, it starts on the nearest whole pixel.
TEST_F(SpriteDrawingTest, ASlidingSpriteStartsOnWholePixelsAndSettlesExactly) {
    Scene* scene = Scene::create();
    Sprite* sprite = solidSprite(255, 255, 255, 10.5f, 10.0f);
    scene->addChild(sprite);
    struct Step {
        float x;
        float scale;
        std::uint32_t left;  // pixel column 10, the exact left edge at 10.5
        std::uint32_t right; // pixel column 30, the exact right edge at 30.5
    };
    const std::uint32_t black = 0x000000FFu, white = 0xFFFFFFFFu, half = 0x808080FFu;
    // The order matters, as one sprite goes through all steps and each result depends on the step
    // before. Drawn exactly at 10.6, it covers 0.4 of column 10 (102, or 0x66) and 0.6 of column
    // 30 (153, or 0x99). On whole pixels it fills 10..29 or 11..30 instead.
    const Step steps[] = {
        {10.5f, 1, half, half},               // first drawn: exact
        {10.5f, 1, half, half},               // still: exact
        {10.4f, 1, white, black},             // sliding: starts on pixel 10
        {10.6f, 1, black, white},             // sliding: starts on pixel 11
        {10.6f, 1, 0x666666FFu, 0x999999FFu}, // still again: exact
        {10.5f, 1.0001f, half, half},         // growing while it moves: exact
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.x) + " " + std::to_string(step.scale));
        sprite->setPositionX(step.x);
        // A scale of 1.0001 widens the sprite by just 0.002 pixels, too little to see, but it
        // counts as a change of size and so rules out the whole-pixel start.
        sprite->setScale(step.scale);
        const Image image = frame(scene);
        EXPECT_TRUE(near(at(image, 10, 20), step.left, 2)) << std::hex << at(image, 10, 20);
        EXPECT_TRUE(near(at(image, 30, 20), step.right, 2)) << std::hex << at(image, 30, 20);
    }
}

TEST_F(SpriteDrawingTest, SpritesComeFromFilesFramesAndTextures) {
    Sprite* fromFile = Sprite::create("img/cir_60.png");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->getContentSize(), Size(60, 60));
    EXPECT_EQ(fromFile->getAnchorPoint(), Vec2(0.5f, 0.5f));

    Sprite* fromFrame = Sprite::createWithSpriteFrameName("ring_foto_86.png");
    ASSERT_NE(fromFrame, nullptr);
    EXPECT_EQ(fromFrame->getContentSize(), Size(94, 94));
    EXPECT_EQ(fromFrame->getSpriteFrame(),
              SpriteFrameCache::getInstance()->getSpriteFrameByName("ring_foto_86.png"));
    // Each change of source resizes the sprite: to the frame, to the whole texture, then to the
    // chosen part. Setting a bare texture also drops the frame.
    ASSERT_TRUE(fromFrame->setSpriteFrame("dot.png"));
    EXPECT_EQ(fromFrame->getContentSize(), Size(20, 20));
    fromFrame->setTexture(fromFile->getTexture());
    EXPECT_EQ(fromFrame->getContentSize(), Size(60, 60));
    EXPECT_EQ(fromFrame->getSpriteFrame(), nullptr);
    fromFrame->setTextureRect(Rect(5, 5, 10, 20));
    EXPECT_EQ(fromFrame->getContentSize(), Size(10, 20));

    // A null texture still gives a sprite, one of zero size, whereas a missing file or frame name
    // gives null and a log line.
    Sprite* empty = Sprite::createWithTexture(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getContentSize(), Size());

    LogCapture capture;
    EXPECT_EQ(Sprite::create("img/none.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("none.png"), nullptr);
    EXPECT_EQ(capture.lines.size(), 2u);
}

TEST_F(SpriteDrawingTest, ALayerColourHasTheColourAndOpacity) {
    Scene* scene = Scene::create();
    LayerColor* layer = LayerColor::create(Color4B(0, 255, 0, 255));
    scene->addChild(layer);
    Image image = frame(scene);
    // Created without a size, the layer takes the whole design area.
    EXPECT_EQ(layer->getContentSize(), Size(kWidth, kHeight));
    EXPECT_EQ(at(image, 0, 0), 0x00FF00FFu);
    EXPECT_EQ(at(image, kWidth - 1, kHeight - 1), 0x00FF00FFu);
    layer->setColor(Color3B{0, 0, 255});
    layer->setOpacity(128);
    image = frame(scene);
    // Half-opaque blue over black gives 128 in blue; alpha stays full because the frame beneath is
    // opaque.
    EXPECT_TRUE(near(at(image, 50, 50), 0x000080FFu, 1)) << std::hex << at(image, 50, 50);
}

// A 30 x 30 picture: 10-pixel red corners, green edges, blue centre.
Image ninePatch() {
    // Green everywhere first, then the centre and the four corners painted over it; what stays
    // green is the four edges.
    Image image = testpix::solid(30, 30, 0, 255, 0);
    testpix::fillRect(image, 10, 10, 10, 10, 0x0000FFFF);
    for (int y : {0, 20}) {
        for (int x : {0, 20}) {
            testpix::fillRect(image, x, y, 10, 10, 0xFF0000FF);
        }
    }
    return image;
}

TEST_F(SpriteDrawingTest, ANineSliceKeepsItsCornersAtAnySize) {
    // The panel is created by this same name, so the picture must be in the cache beforehand.
    TextureCache::getInstance()->addImage(ninePatch(), "nine.png");
    const std::uint32_t red = 0xFF0000FF, green = 0x00FF00FF, blue = 0x0000FFFF;
    struct Case {
        float w, h;
        // Two corners of 10 do not fit into 16, so each shrinks to 8; in a width of 24 they still
        // fit with 4 to spare.
        int corner; // corner size in points after any shrinking
    } cases[] = {{30, 30, 10}, {110, 60, 10}, {24, 90, 10}, {16, 16, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Scene* scene = Scene::create();
        Scale9Sprite* panel = Scale9Sprite::create("nine.png", Insets{10, 10, 10, 10});
        ASSERT_NE(panel, nullptr);
        panel->setAnchorPoint(Vec2());
        panel->setPosition(2, 2);
        panel->setContentSize(Size(c.w, c.h));
        scene->addChild(panel);
        const Image image = frame(scene);
        const int x0 = 2, y0 = 2, x1 = 2 + static_cast<int>(c.w) - 1,
                  y1 = 2 + static_cast<int>(c.h) - 1;
        // Reaches almost to the inner edge of a corner: one of size 10 covers 2..11 and is read at
        // 10, so a corner that shrank too far would show.
        const int in = c.corner - 2;
        for (auto [x, y] :
             {std::pair{x0 + 1, y0 + 1}, std::pair{x0 + in, y0 + in}, std::pair{x1 - 1, y0 + 1},
              std::pair{x1 - in, y1 - in}, std::pair{x0 + 1, y1 - 1}, std::pair{x1 - 1, y1 - 1}}) {
            EXPECT_EQ(at(image, x, y), red) << x << "," << y;
        }
        // Edges and centre are read only where enough of them remains. For corners of 10 both
        // sides must exceed 24, so the first two cases qualify and the 24 x 90 and 16 x 16 panels
        // do not.
        if (c.w > 2 * c.corner + 4 && c.h > 2 * c.corner + 4) {
            EXPECT_EQ(at(image, (x0 + x1) / 2, (y0 + y1) / 2), blue);
            EXPECT_EQ(at(image, (x0 + x1) / 2, y0 + 2), green);
            EXPECT_EQ(at(image, x0 + 2, (y0 + y1) / 2), green);
        }
        EXPECT_EQ(at(image, x1 + 2, y1 + 2), 0x000000FFu);
    }
}

TEST_F(SpriteDrawingTest, NineSliceInsetsDefaultToTheFramesSlice) {
    Scale9Sprite* panel = Scale9Sprite::createWithSpriteFrameName("kotak.png");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getContentSize(), Size(48, 48));
    // No insets were given, so this value comes from the frame's own data in the atlas.
    EXPECT_EQ(panel->getCapInsets().bottom, 19);
    panel->setContentSize(Size(200, 90));
    EXPECT_EQ(panel->getOriginalSize(), Size(48, 48));

    Scale9Sprite* centred =
        Scale9Sprite::createWithSpriteFrameName("kotak.png", Rect(10, 12, 20, 14));
    ASSERT_NE(centred, nullptr);
    // The rectangle marks the stretching centre, measured from the top left of the 48 x 48 frame.
    // The far insets are what remains: 48 - 10 - 20 = 18 on the right and 48 - 12 - 14 = 22 at the
    // bottom.
    const Insets insets = centred->getCapInsets();
    EXPECT_EQ(insets.left, 10);
    EXPECT_EQ(insets.top, 12);
    EXPECT_EQ(insets.right, 18);
    EXPECT_EQ(insets.bottom, 22);
    // An empty rectangle does not mean zero insets; it brings back the frame's own.
    centred->setCapInsets(Rect());
    EXPECT_EQ(centred->getCapInsets().bottom, 19);

    Scale9Sprite* plain = Scale9Sprite::create("img/cir_60.png");
    ASSERT_NE(plain, nullptr);
    // A plain file carries no slice, and the inset becomes a third of its width: 60 / 3 = 20.
    EXPECT_EQ(plain->getCapInsets().left, 20);

    LogCapture capture;
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("none.png"), nullptr);
    EXPECT_EQ(capture.lines.size(), 1u);
}

} // namespace
