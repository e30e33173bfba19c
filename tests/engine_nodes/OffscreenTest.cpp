#include "NodeTestSupport.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/Label.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/Scale9Sprite.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Waves3D.h"
#include "support/CountingRenderer.h"

namespace {

using namespace engine;

class OffscreenTest : public nodetest::NodeTest {};

TEST_F(OffscreenTest, NodesOffTheFrameAskForNoMasksTargetsOrGlyphs) {
    Scene* scene = Scene::create();
    auto away = [](Node* node, float x, float y) {
        node->setPosition(x, y);
        return node;
    };
    scene->addChild(
        away(Label::createWithBMFont("Brenvia_fin/centrale_light.fnt", "Skor kamu"), -400, 50));
    ClippingNode* clip =
        ClippingNode::create(Sprite::createWithSpriteFrameName("sample_ingame.png"));
    clip->addChild(Sprite::createWithSpriteFrameName("bg_foto2.png"));
    scene->addChild(away(clip, 60, 400));
    Scale9Sprite* panel = Scale9Sprite::createWithSpriteFrameName("kotak.png");
    panel->setContentSize(Size(200, 80));
    scene->addChild(away(panel, 500, 50));
    NodeGrid* grid = NodeGrid::create(Rect(0, 300, 100, 100));
    grid->addChild(Sprite::createWithSpriteFrameName("dot.png"));
    scene->addChild(grid);
    frame(scene);
    grid->runAction(Waves3D::create(2.0f, Size(4, 4), 2, 10));
    director->advance(0.5);

    CountingRenderer counting(*renderer);
    director->setRenderer(&counting);
    director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
    // The grid's sprite, drawn plain while the grid area is off the frame.
    EXPECT_EQ(counting.quads, 1u);
    EXPECT_EQ(counting.masks, 0u);
    EXPECT_EQ(counting.targets, 0u);
    EXPECT_EQ(counting.triangles, 0u);

    // Brought on screen, the same nodes draw.
    clip->setPosition(60, 50);
    grid->setGridRect(Rect(0, 0, 100, 100));
    director->advance(Director::DEFAULT_ANIMATION_INTERVAL);
    EXPECT_EQ(counting.masks, 1u);
    EXPECT_EQ(counting.targets, 1u);
    EXPECT_EQ(counting.triangles, 1u);
    director->setRenderer(renderer.get());
}

} // namespace

namespace {

// The design area fits the frame whole (a window of any shape); the frame around it shows the
// running scene's background colour, and a frame of another shape (a resized window) moves the
// bands from the sides to the top and bottom.
TEST_F(OffscreenTest, TheBandsAroundTheDesignAreaShowTheScenesBackgroundColour) {
    setUpDisplay(200, 100, 100, 100);
    director->getView()->setDesignResolutionSize(100, 100, ResolutionPolicy::ShowAll);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(200, 30, 30, 255), 100, 100));
    scene->setBackgroundColor({20, 60, 220});
    const std::uint32_t band = 0x143CDCFF;
    const std::uint32_t page = 0xC81E1EFF;
    Image image = frame(scene);
    EXPECT_TRUE(testpix::near(image.pixel(10, 50), band));
    EXPECT_TRUE(testpix::near(image.pixel(190, 50), band));
    EXPECT_TRUE(testpix::near(image.pixel(100, 50), page));

    renderer = std::make_unique<CairoRenderer>(100, 200);
    director->setRenderer(renderer.get());
    director->getView()->setFrameSize({100, 200});
    image = frame(scene);
    EXPECT_TRUE(testpix::near(image.pixel(50, 10), band));
    EXPECT_TRUE(testpix::near(image.pixel(50, 190), band));
    EXPECT_TRUE(testpix::near(image.pixel(50, 100), page));
}

} // namespace
