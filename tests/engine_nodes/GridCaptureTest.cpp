/*
 * Checks that grid effects leave no trace once they end, and that snapshots of a scene or a render
 * texture hold exactly the pixels drawn. The tests keep a plain frame as reference, then run a
 * wave, capture the scene or save a file, and compare whole images with it. The striped scene
 * supplies the edges that a wave displaces. Reference counts show who still holds a captured
 * sprite, and captured log lines count the refused calls.
 */
#include "NodeTestSupport.h"
#include "core/World.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/Repeat.h"
#include "engine/actions/Waves3D.h"
#include "engine/texture/TextureCache.h"

#include <cstring>

namespace {

using namespace engine;
using nodetest::LogCapture;

bool samePixels(const Image& a, const Image& b) {
    // Sizes go first: memcmp reads a.byteSize() bytes from both images and would run past the end
    // of a smaller b.
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.byteSize()) == 0;
}

// Walks the size of a, so b must be at least as large.
int differingPixels(const Image& a, const Image& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return count;
}

// Stripes, so that a distortion moves visible edges.
Image stripes() {
    Image image = testpix::solid(80, 60, 255, 255, 255);
    for (int x = 0; x < 80; x += 10) {
        testpix::fillRect(image, x, 0, 5, 60, 0x2060C0FF);
    }
    return image;
}

class GridCaptureTest : public nodetest::NodeTest {
protected:
    // A scene: an opaque background, a striped sprite inside a grid node, a sprite on top.
    Scene* stripedScene(NodeGrid*& grid) {
        // The picture covers 20..100 by 20..80 of the 120 x 100 frame. The dot sits on its
        // top-right corner and is added after the grid, so it is drawn over the grid without being
        // distorted by it. The grid is handed back through the parameter for the caller to run
        // actions on.
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(240, 200, 40, 255)));
        grid = NodeGrid::create();
        Sprite* picture =
            Sprite::createWithTexture(TextureCache::getInstance()->addImage(stripes(), "stripes"));
        picture->setPosition(60, 50);
        grid->addChild(picture);
        scene->addChild(grid);
        Sprite* dot = Sprite::createWithSpriteFrameName("dot.png");
        dot->setPosition(100, 80);
        scene->addChild(dot);
        return scene;
    }
};

TEST_F(GridCaptureTest, WavesDistortTheContentWhileRunningAndNotAfter) {
    NodeGrid* grid = nullptr;
    Scene* scene = stripedScene(grid);
    const Image plain = frame(scene);

    grid->runAction(Waves3D::create(1.0f, Size(15, 10), 2, 20));
    director->advance(0.5);
    EXPECT_TRUE(grid->isGridActive());
    // The advance has drawn already; frame() would move the wave on by another step.
    const Image waved = renderer->framebufferImage();
    EXPECT_GT(differingPixels(plain, waved), 200);
    // The area outside the grid's content is untouched: the top-right dot.
    EXPECT_EQ(at(waved, 100, 80), at(plain, 100, 80));

    // This brings the total to 1.1 s, past the wave's one second, so the grid must have switched
    // itself off.
    director->advance(0.6);
    EXPECT_FALSE(grid->isGridActive());
    EXPECT_TRUE(samePixels(plain, renderer->framebufferImage()));
}

TEST_F(GridCaptureTest, StoppingARepeatedWaveDrawsTheContentPlainAgain) {
    NodeGrid* grid = nullptr;
    Scene* scene = stripedScene(grid);
    const Image plain = frame(scene);
    grid->runAction(RepeatForever::create(Waves3D::create(0.5f, Size(15, 10), 2, 20)));
    // At 1.3 s the half-second wave is in its third round, so the effect must survive the change
    // from one round to the next.
    director->advance(1.3);
    EXPECT_GT(differingPixels(plain, renderer->framebufferImage()), 200);
    grid->stopAllActions();
    EXPECT_TRUE(samePixels(plain, frame(scene)));

    LogCapture capture;
    Node* notAGrid = Node::create();
    scene->addChild(notAGrid);
    notAGrid->runAction(Waves3D::create(0.5f, Size(15, 10), 2, 20));
    director->advance(0.2);
    // Run on a node that is no grid, the wave is reported with a single line over the whole 0.2 s.
    EXPECT_EQ(capture.lines.size(), 1u);
}

TEST_F(GridCaptureTest, ACaptureOfTheRunningSceneEqualsTheFramebuffer) {
    NodeGrid* grid = nullptr;
    Scene* scene = stripedScene(grid);
    const Image framebuffer = frame(scene);

    World* world = World::getInstance();
    Sprite* captured = world->captureCurrentScene(false);
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(world->getCapturedSceneTexture(), captured);
    EXPECT_EQ(captured->getReferenceCount(), 2u); // the pool's and the world's
    // Centred on the frame, the sprite covers it completely when added to another scene.
    EXPECT_EQ(captured->getPosition(), Vec2(kWidth / 2.0f, kHeight / 2.0f));
    EXPECT_TRUE(samePixels(captured->getTexture()->getImage(), framebuffer));

    // Shown as the backdrop of another screen, it looks like the screen it was taken of.
    Scene* next = Scene::create();
    next->addChild(captured);
    EXPECT_TRUE(samePixels(frame(next), framebuffer));

    // A new snapshot lets go of the one kept before; the screen showing that one keeps it.
    const unsigned before = captured->getReferenceCount();
    Sprite* second = world->captureCurrentScene(false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(world->getCapturedSceneTexture(), second);
    EXPECT_EQ(captured->getReferenceCount(), before - 1);

    world->clearCapturedSceneTexture(true);
    EXPECT_EQ(world->getCapturedSceneTexture(), nullptr);
    // Clearing again with nothing kept has to be harmless.
    world->clearCapturedSceneTexture(true);
}

TEST_F(GridCaptureTest, ARenderTextureKeepsWhatWasDrawnAndSavesIt) {
    RenderTexture* target = RenderTexture::create(30, 20);
    ASSERT_NE(target, nullptr);
    // A target nobody has drawn to is fully transparent.
    EXPECT_EQ(target->newImage().pixel(0, 0), 0u);
    target->beginWithClear(Color4B(0, 0, 255, 255));
    Sprite* red = Sprite::createWithTexture(
        TextureCache::getInstance()->addImage(testpix::solid(10, 10, 255, 0, 0), "red10"));
    red->setAnchorPoint(Vec2());
    target->drawNode(red);
    target->end();
    const Image image = target->newImage();
    // The red square fills the lowest ten points, which are rows 10..19 of the image, so row 17 is
    // red and row 2 still shows the clear colour.
    EXPECT_EQ(image.pixel(2, 17), 0xFF0000FFu); // bottom left, rows top first
    EXPECT_EQ(image.pixel(2, 2), 0x0000FFFFu);
    EXPECT_EQ(target->getSprite()->getContentSize(), Size(30, 20));

    const nodetest::TempDir dir("rt");
    ASSERT_TRUE(target->saveToFile(dir.file("out.png")));
    Image saved;
    ASSERT_TRUE(saved.loadFromFile(dir.file("out.png")));
    EXPECT_TRUE(samePixels(saved, image));

    LogCapture capture;
    // With no renderer and no scene running, both calls return null and log one line each.
    director->setRenderer(nullptr);
    EXPECT_EQ(RenderTexture::create(10, 10), nullptr);
    EXPECT_EQ(World::getInstance()->captureCurrentScene(false), nullptr);
    EXPECT_EQ(capture.lines.size(), 2u);
}

} // namespace
