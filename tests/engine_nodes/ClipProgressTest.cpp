/*
 * Draws clipped nodes and progress timers without a window and compares pixels with values worked
 * out by hand. Pictures made in memory become sprites through the texture cache, go into a scene,
 * and are drawn by the fixture's frame(), whose image is then read in y-up design points; the
 * round photo goes into a render texture instead. Tests about running state or actions draw one
 * frame first, because only that makes the scene run.
 */
#include "NodeTestSupport.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/ProgressFromTo.h"
#include "engine/texture/TextureCache.h"

namespace {

using namespace engine;
using testpix::near;

class ClipProgressTest : public nodetest::NodeTest {
protected:
    // Each different picture here has a key of its own; only equal pictures share one, as in the
    // threshold loop.
    Sprite* solid(const Image& image, const std::string& key) {
        return Sprite::createWithTexture(TextureCache::getInstance()->addImage(image, key));
    }
};

TEST_F(ClipProgressTest, AClippedPhotoIsTransparentOutsideTheStencil) {
    // A round photo as the screens build it: the disc stencil, the photo, the ring over both.
    Node* holder = Node::create();
    holder->setPosition(50, 50);
    ClippingNode* clip = ClippingNode::create(Sprite::create("img/cir_60.png"));
    clip->setAlphaThreshold(0.05f);
    clip->addChild(solid(testpix::solid(80, 80, 200, 30, 30), "photo"));
    holder->addChild(clip);

    RenderTexture* target = RenderTexture::create(100, 100);
    ASSERT_NE(target, nullptr);
    target->begin();
    target->drawNode(holder);
    target->end();
    const Image image = target->newImage();
    auto pixel = [&](int x, int y) {
        // Image rows run from the top, so y is turned over within the 100-pixel target: y 78 reads
        // row 21.
        return image.pixel(x, 99 - y);
    };
    // Sprites are anchored at their centre, so the disc spans 20..80 and the photo 10..90. The
    // point (50, 78) lies 28 above the centre, just inside the radius of 30.
    EXPECT_EQ(pixel(50, 50), 0xC81E1EFFu);
    EXPECT_EQ(pixel(50, 78), 0xC81E1EFFu);
    // Inside the photo's square but outside the disc of radius 30.
    for (auto [x, y] :
         {std::pair{22, 22}, std::pair{78, 78}, std::pair{50, 82}, std::pair{15, 50}}) {
        // The lowest byte is alpha, and it alone is compared. (22, 22) is about 39.6 from the
        // centre and (50, 82) is 32, both past the radius yet inside the photo.
        EXPECT_EQ(pixel(x, y) & 0xFFu, 0u) << x << "," << y;
    }
}

TEST_F(ClipProgressTest, TheAlphaThresholdDecidesWhereContentShows) {
    // Stencil: left half alpha 76 (0.3), right half opaque.
    Image stencilPicture = testpix::solid(40, 20, 255, 255, 255, 76);
    testpix::fillRect(stencilPicture, 20, 0, 20, 20, 0xFFFFFFFF);
    struct Case {
        float threshold;
        // With alpha 0.3 the left half passes 0.05 and fails 0.5. At 1.0 it shows again at full
        // strength, so that value cannot act as a plain minimum.
        bool leftShown;
    } cases[] = {{0.05f, true}, {0.5f, false}, {1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        Scene* scene = Scene::create();
        Sprite* stencil = solid(stencilPicture, "halves");
        stencil->setAnchorPoint(Vec2());
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->setAlphaThreshold(c.threshold);
        Sprite* content = solid(testpix::solid(60, 30, 0, 255, 0), "green");
        content->setAnchorPoint(Vec2());
        clip->addChild(content);
        clip->setPosition(10, 10);
        scene->addChild(clip);
        const Image image = frame(scene);
        // With the clip at (10, 10) the stencil covers 10..50 by 10..30 and the content 10..70 by
        // 10..40. The four points are the left half, the right half, content right of the stencil
        // and content above it.
        EXPECT_EQ(at(image, 20, 20), c.leftShown ? 0x00FF00FFu : 0x000000FFu);
        EXPECT_EQ(at(image, 40, 20), 0x00FF00FFu);
        EXPECT_EQ(at(image, 60, 20), 0x000000FFu);
        EXPECT_EQ(at(image, 20, 35), 0x000000FFu);
    }
}

TEST_F(ClipProgressTest, WithoutAStencilTheChildrenShowAndTheStencilRunsWithTheNode) {
    Scene* scene = Scene::create();
    ClippingNode* clip = ClippingNode::create();
    Sprite* content = solid(testpix::solid(20, 20, 0, 0, 255), "blue");
    content->setPosition(30, 30);
    clip->addChild(content);
    scene->addChild(clip);
    EXPECT_EQ(at(frame(scene), 30, 30), 0x0000FFFFu);

    Node* stencil = Node::create();
    // The node is already running after the frame above, so a stencil set now has to start at
    // once, and stop when the node leaves the scene.
    clip->setStencil(stencil);
    EXPECT_TRUE(stencil->isRunning());
    clip->removeFromParent();
    EXPECT_FALSE(stencil->isRunning());
}

TEST_F(ClipProgressTest, ARadialProgressAtAQuarterFillsExactlyTheUpperRightQuadrant) {
    Scene* scene = Scene::create();
    ProgressTimer* timer =
        ProgressTimer::create(solid(testpix::solid(40, 40, 255, 255, 255), "white"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getContentSize(), Size(40, 40));
    timer->setPosition(50, 50); // the box spans 30..70 both ways
    timer->setPercentage(25);
    scene->addChild(timer);
    const Image image = frame(scene);
    int wrong = 0;
    for (int y = 30; y < 70; ++y) {
        for (int x = 30; x < 70; ++x) {
            // A quarter of the 40 x 40 box is x 50..69, y 50..69. Both cuts fall between pixels,
            // so the colours can be compared exactly.
            const bool upperRight = x >= 50 && y >= 50;
            const std::uint32_t expected = upperRight ? 0xFFFFFFFFu : 0x000000FFu;
            if (at(image, x, y) != expected) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ClipProgressTest, TheProgressActionDrivesThePercentage) {
    Scene* scene = Scene::create();
    Sprite* ring = Sprite::createWithSpriteFrameName("bar_timer_bg.png");
    ProgressTimer* timer = ProgressTimer::create(ring);
    scene->addChild(timer);
    frame(scene);
    timer->runAction(ProgressFromTo::create(1.0f, 0, 80));
    director->advance(0.5);
    // Half of the way from 0 to 80 is 40; the tolerance of 1.5 equals about 19 ms of progress.
    EXPECT_NEAR(timer->getPercentage(), 40, 1.5);
    director->advance(0.6);
    // By now 1.1 s have passed, and the value must rest at the end instead of running on to 88.
    EXPECT_FLOAT_EQ(timer->getPercentage(), 80);

    timer->setPercentage(150);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 100);
    timer->setPercentage(-5);
    EXPECT_FLOAT_EQ(timer->getPercentage(), 0);
}

TEST_F(ClipProgressTest, ATimerUsesTheSpritesColourTimesItsOwn) {
    Scene* scene = Scene::create();
    Sprite* picture = solid(testpix::solid(20, 20, 255, 255, 255), "white20");
    picture->setColor(Color3B{255, 61, 0});
    ProgressTimer* timer = ProgressTimer::create(picture);
    timer->setPercentage(100);
    timer->setPosition(30, 30);
    scene->addChild(timer);
    EXPECT_TRUE(near(at(frame(scene), 30, 30), 0xFF3D00FFu, 1));
    timer->setOpacity(128);
    // Half opacity over black halves the sprite's tint: 255 becomes 128 and 61 about 30.6, hence
    // the tolerance of 1.
    EXPECT_TRUE(near(at(frame(scene), 30, 30), 0x801E00FFu, 1))
        << std::hex << at(frame(scene), 30, 30);
}

} // namespace
