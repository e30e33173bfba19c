/*
 * Sends raw touches at a 60 x 60 sprite and counts which of them reach its callback and which
 * reach a widget lying underneath. The fixture places the widget first and the sprite over it; a
 * test then registers a callback with addEvents and plays a touch from its first point to its
 * last. Together the two counters show that the sprite reacts to taps without keeping the touch
 * from what lies below.
 */
#include "ui/TouchableSprite.h"
#include "engine/EngineTest.h"

#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Widget.h"

using namespace engine;

namespace {

// A 60 x 60 sprite at the scene's origin, anchored at its corner, over a touchable widget.
class TouchableSpriteTest : public EngineTest {
protected:
    // The resource root has to be set before setTexture, which loads the image by a relative path.
    // The sprite is added after the widget and so lies on top of it.
    void SetUp() override {
        EngineTest::SetUp();
        FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) + "/resources/");
        Scene* scene = startScene();
        below = ui::Widget::create();
        below->setAnchorPoint({0.0f, 0.0f});
        below->setContentSize({600.0f, 854.0f});
        below->setTouchEnabled(true);
        below->addTouchEventListener([this](ui::Widget*, ui::Widget::TouchEventType type) {
            if (type == ui::Widget::TouchEventType::Began) {
                ++belowTouches;
            }
        });
        scene->addChild(below);
        sprite = TouchableSprite::create();
        ASSERT_TRUE(sprite->setTexture("img/face_60.png"));
        sprite->setAnchorPoint({0.0f, 0.0f});
        scene->addChild(sprite);
    }
    // The first point begins the touch, the last ends it and those between are moves, so a path
    // needs at least two points. With exactly two the loop does not run.
    void touch(std::initializer_list<Vec2> path) {
        EventDispatcher* dispatcher = director->getEventDispatcher();
        auto it = path.begin();
        dispatcher->touchBegan(1, *it);
        for (++it; it + 1 < path.end(); ++it) {
            dispatcher->touchMoved(1, *it);
        }
        dispatcher->touchEnded(1, *(path.end() - 1));
    }

    // Both pointers are borrowed: the scene holds the nodes.
    ui::Widget* below = nullptr;
    TouchableSprite* sprite = nullptr;
    int belowTouches = 0;
};

TEST_F(TouchableSpriteTest, InertUntilAddEventsThenTapsReachTheCallback) {
    int taps = 0;
    // Before addEvents this touch reaches the widget alone. The second touch reaches both, hence
    // one tap but two touches below.
    touch({{30, 30}, {30, 30}});
    sprite->addEvents([&](Node* sender, Touch*) {
        EXPECT_EQ(sender, sprite);
        ++taps;
    });
    touch({{30, 30}, {30, 30}});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(belowTouches, 2);
}

TEST_F(TouchableSpriteTest, SecondAddEventsOnlySwapsTheCallback) {
    int first = 0, second = 0;
    sprite->addEvents([&](Node*, Touch*) { ++first; });
    // Had the first callback stayed registered beside the second, one touch would raise both
    // counters.
    sprite->addEvents([&](Node*, Touch*) { ++second; });
    touch({{30, 30}, {30, 30}});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

struct Path {
    const char* what;
    std::vector<Vec2> points;
    bool tapped;
};

class TouchPathTest : public TouchableSpriteTest, public ::testing::WithParamInterface<Path> {};

// Where the touch begins and ends decides; a path that strays to (200, 200) and returns to (30,
// 30) still counts.
TEST_P(TouchPathTest, OnlyTouchesThatBeginAndEndInsideAreTaps) {
    int taps = 0;
    sprite->addEvents([&](Node*, Touch*) { ++taps; });
    const auto& points = GetParam().points;
    EventDispatcher* dispatcher = director->getEventDispatcher();
    dispatcher->touchBegan(1, points.front());
    // Plays the path by hand, because touch() takes an initializer_list, which cannot be made from
    // a vector at run time.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        dispatcher->touchMoved(1, points[i]);
    }
    dispatcher->touchEnded(1, points.back());
    EXPECT_EQ(taps, GetParam().tapped ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TouchPathTest,
    ::testing::Values(Path{"inside", {{10, 10}, {50, 50}}, true},
                      Path{"begins outside ends inside", {{100, 100}, {30, 30}}, false},
                      Path{"ends outside", {{30, 30}, {100, 100}}, false},
                      Path{"leaves and comes back", {{30, 30}, {200, 200}, {30, 30}}, true}));

TEST_F(TouchableSpriteTest, ASpriteAwayFromItsParentsOriginTakesTapsOverAllOfItself) {
    // Centred at (300, 400) inside a node at (50, 20): the sprite covers (320..380, 390..450).
    Node* holder = Node::create();
    holder->setPosition(50.0f, 20.0f);
    sprite->removeFromParent();
    sprite->setAnchorPoint({0.5f, 0.5f});
    sprite->setPosition(300.0f, 400.0f);
    holder->addChild(sprite);
    director->getRunningScene()->addChild(holder);
    int taps = 0;
    sprite->addEvents([&](Node*, Touch*) { ++taps; });
    // These points lie 2 inside the edges, near two opposite corners, and at the centre: 50 + 300
    // - 30 = 320 is the left edge and 20 + 400 - 30 = 390 the bottom one.
    for (const Vec2& inside : {Vec2(322, 392), Vec2(350, 420), Vec2(378, 448)}) {
        touch({inside, inside});
    }
    EXPECT_EQ(taps, 3);
    // The first two points miss the right area by 2. The last would hit a sprite placed at the
    // origin, so it shows that the positions of sprite and parent are both taken into account.
    for (const Vec2& outside : {Vec2(318, 420), Vec2(350, 452), Vec2(30, 30)}) {
        touch({outside, outside});
    }
    EXPECT_EQ(taps, 3);
}

TEST_F(TouchableSpriteTest, DestroyedSpriteLeavesNoListener) {
    int taps = 0;
    sprite->addEvents([&](Node*, Touch*) { ++taps; });
    sprite->removeFromParent();
    frames(1);
    touch({{30, 30}, {30, 30}});
    EXPECT_EQ(taps, 0);
    // The widget's count proves that the touch was delivered, so the missing tap is due to the
    // sprite being gone.
    EXPECT_EQ(belowTouches, 1);
}

} // namespace
