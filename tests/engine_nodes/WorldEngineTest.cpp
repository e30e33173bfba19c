/*
 * Runs game code, the World singleton and the animation factory, against the real engine instead
 * of a stub. The World tests check the layout scale, which pictures leave the texture cache along
 * with the questions, and the order in which icon locations are tried. The factory tests start a
 * fade on a node in a scene, advance the director by hand past the end of the action and compare
 * position and opacity. World, texture cache and file search paths are shared, so tests call init
 * or reset what they changed.
 */
#include "NodeTestSupport.h"
#include "core/AnimationFactory.h"
#include "core/World.h"
#include "engine/actions/MoveActions.h"
#include "engine/texture/TextureCache.h"

namespace {

using namespace engine;

class WorldEngineTest : public nodetest::NodeTest {
protected:
    World* world = World::getInstance();
    TextureCache* cache = TextureCache::getInstance();
};

TEST_F(WorldEngineTest, InitScalesLayoutsByTheVisibleWidth) {
    setUpDisplay(480, 854, 600, 854); // a narrow phone: 480 of the 600 points show
    world->init();
    // The expected factors follow the visible width over 480: 480 / 480 is 1 and 600 / 480 is
    // 1.25.
    EXPECT_FLOAT_EQ(world->_scaleFactor, 1.0f);
    setUpDisplay(600, 854, 600, 854);
    world->init();
    EXPECT_FLOAT_EQ(world->_scaleFactor, 1.25f);
    // Without a display there is no width to divide, and a factor of 0 would collapse each layout
    // scaled by it.
    Director::getInstance()->reset(); // no display at all
    world->init();
    EXPECT_FLOAT_EQ(world->_scaleFactor, 1.25f) << "never 0";
}

TEST_F(WorldEngineTest, ClearingQuestionsDropsTheirPictures) {
    world->init();
    world->_localMode = false;
    // The second question has an empty picture name, so parsing also meets a question without one.
    world->parseSoal(R"([{"_id":"1","text":"a","img":"p1.jpg","answers":[]},
                         {"_id":"2","text":"b","img":"","answers":[]}])");
    const Image picture = testpix::solid(2, 2, 1, 1, 1);
    // Each picture is cached both under its full path and under its bare name, since clearing has
    // to drop both keys.
    for (const std::string& image : world->_questionImages) {
        cache->addImage(picture, world->getImagePath() + image);
        cache->addImage(picture, image);
    }
    cache->addImage(picture, "keep.png");
    // With no pictures parsed, the loops would check nothing and the test would pass for the wrong
    // reason.
    ASSERT_FALSE(world->_questionImages.empty());
    // A copy is needed because clearing empties the list that names the keys to look up.
    const std::vector<std::string> images = world->_questionImages;
    world->clearQuestions();
    EXPECT_TRUE(world->_questionImages.empty());
    EXPECT_TRUE(world->_questions.empty());
    for (const std::string& image : images) {
        EXPECT_EQ(cache->getTextureForKey(image), nullptr);
        EXPECT_EQ(cache->getTextureForKey(world->getImagePath() + image), nullptr);
    }
    EXPECT_NE(cache->getTextureForKey("keep.png"), nullptr);
}

TEST_F(WorldEngineTest, IconPathsPreferFilesAndCachedKeysOverUrls) {
    world->init();
    const nodetest::TempDir dir("icons");
    std::filesystem::create_directories(dir.path / "icon_topic");
    ASSERT_TRUE(testpix::solid(2, 2, 1, 1, 1).saveToPng(dir.file("icon_topic/file.png")));
    // Makes the relative path "icon_topic/file.png" resolve inside the temporary directory.
    FileUtils::getInstance()->setSearchPaths({dir.path.string()});
    const Image picture = testpix::solid(2, 2, 1, 1, 1);
    cache->addImage(picture, "icon_topic/cached.png");
    cache->addImage(picture, world->_iconServerPath + "remote.png");
    // This name exists both as a file and as a cached URL, which shows that the file wins.
    cache->addImage(picture, world->_iconServerPath + "file.png");

    EXPECT_EQ(world->getIconPath(""), "");
    EXPECT_EQ(world->getIconPath("file.png"), "icon_topic/file.png");
    EXPECT_EQ(world->getIconPath("cached.png"), "icon_topic/cached.png");
    EXPECT_EQ(world->getIconPath("remote.png"), world->_iconServerPath + "remote.png");
    // A name found nowhere gives an empty path, not a guessed URL.
    EXPECT_EQ(world->getIconPath("unknown.png"), "");
    // The search paths are shared, so the temporary directory must not stay in them. The one
    // ASSERT comes before they are set, so this line is always reached.
    FileUtils::getInstance()->setSearchPaths({});
}

class AnimationFactoryTest : public nodetest::NodeTest {
protected:
    void SetUp() override {
        NodeTest::SetUp();
        scene = Scene::create();
        node = Node::create();
        // The sides differ so that half of each, 50 and 20, shows whether a slide used the width
        // or the height.
        node->setContentSize(Size(100, 40));
        child = Node::create();
        node->addChild(child);
        scene->addChild(node);
        frame(scene);
    }
    AnimationFactory* factory = AnimationFactory::getInstance();
    Scene* scene = nullptr;
    Node* node = nullptr;
    Node* child = nullptr;
};

TEST_F(AnimationFactoryTest, FadeInStartsHalfASizeAwayAndArrivesOpaque) {
    // The start lies half a size behind the target, against the direction of movement. Moving
    // right to x 200 begins at 200 - 50 = 150; moving up to y 300 begins at 300 - 20 = 280.
    struct Case {
        AnimationFactory::Direction direction;
        Vec2 start;
    } cases[] = {
        {AnimationFactory::MOVE_RIGHT, {150, 300}},
        {AnimationFactory::MOVE_LEFT, {250, 300}},
        {AnimationFactory::MOVE_DOWN, {200, 320}},
        {AnimationFactory::MOVE_UP, {200, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        // Already moving somewhere else: that movement stops.
        node->setPosition(0, 0);
        // This action would run for 5 seconds. If the fade did not stop it, it would pull the node
        // off its target and still be counted as running at the end.
        node->runAction(MoveBy::create(5.0f, Vec2(500, 500)));
        director->advance(0.1);
        std::vector<Node*> called;
        factory->fadeIn(node, Vec2(200, 300), 1.0f, 2.0f, c.direction,
                        [&](Node* n) { called.push_back(n); });
        EXPECT_EQ(node->getPosition(), c.start);
        EXPECT_EQ(node->getOpacity(), 76);
        // Opacity has to cascade at both levels for the children to fade together with the node.
        EXPECT_TRUE(node->isCascadeOpacityEnabled());
        EXPECT_TRUE(child->isCascadeOpacityEnabled());
        director->advance(0.5);
        EXPECT_TRUE(called.empty());
        EXPECT_GT(node->getOpacity(), 76);
        // The total is now 1.05 seconds against a duration of 1, so the action is over and the
        // callback has run exactly once.
        director->advance(0.55);
        EXPECT_EQ(node->getPosition(), Vec2(200, 300));
        EXPECT_EQ(node->getOpacity(), 255);
        EXPECT_EQ(called, std::vector<Node*>{node});
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(AnimationFactoryTest, FadeOutSlidesOnAndLeavesTheNodeInPlaceTransparent) {
    // The end lies half a size onward from (10, 10): right gives 10 + 50 = 60, down gives 10 - 20
    // = -10.
    struct Case {
        AnimationFactory::Direction direction;
        Vec2 end;
    } cases[] = {
        {AnimationFactory::MOVE_RIGHT, {60, 10}},
        {AnimationFactory::MOVE_LEFT, {-40, 10}},
        {AnimationFactory::MOVE_DOWN, {10, -10}},
        {AnimationFactory::MOVE_UP, {10, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        // The previous round left the node displaced and transparent, so both values are set
        // afresh.
        node->setPosition(10, 10);
        node->setOpacity(255);
        factory->fadeOut(node, 0.5f, 3.0f, c.direction);
        director->advance(0.6);
        EXPECT_EQ(node->getPosition(), c.end);
        EXPECT_EQ(node->getOpacity(), 0);
        EXPECT_EQ(child->getDisplayedOpacity(), 0);
        // Fading out only changes opacity and position; hiding or removing the node is left to the
        // caller.
        EXPECT_TRUE(node->isVisible());
        EXPECT_EQ(node->getParent(), scene);
    }
    // A null node must be ignored by all three calls. There is nothing to compare, so the test
    // passes by getting through them.
    factory->fadeIn(nullptr, Vec2(), 1, 1, AnimationFactory::MOVE_UP);
    factory->fadeOut(nullptr, 1, 1, AnimationFactory::MOVE_UP);
    factory->enableCascadeOpacity(nullptr);
}

} // namespace
