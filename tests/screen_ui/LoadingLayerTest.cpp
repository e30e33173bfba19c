/*
 * Starts and finishes the loading overlay on a small screen and watches what reaches a button that
 * fills the window beneath it. A start puts one LoadingLayer above the screen's content, where it
 * swallows touches, and a finish takes it away; repeating either must change nothing. The
 * animation tests step the engine at 60 frames a second and read colour and rotation at chosen
 * moments, so their frame counts follow from the durations in the animation.
 */
#include "engine/EngineTest.h"
#include "screens/ILoadingScreen.h"
#include "support/ScreenDriver.h"

#include "engine/2d/Layer.h"
#include "engine/base/Create.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

using namespace engine;

namespace {

class TestScreen : public Layer, public ILoadingScreen {
public:
    static TestScreen* create() { return createInstance<TestScreen>(); }
    void onLoading() override {}
    // Gives the tests the inherited overlay pointer, which is null whenever nothing is loading.
    LoadingLayer* overlay() const { return _loadingLayer.get(); }
};

class LoadingLayerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The overlay's pictures are looked up from this root, so it has to be set before a test
        // starts loading.
        FileUtils::getInstance()->setResourceRoot(std::string(BRENVIA_SOURCE_DIR) + "/resources/");
        Scene* scene = startScene();
        screen = TestScreen::create();
        scene->addChild(screen);
        button = ui::Widget::create();
        button->setAnchorPoint({0.0f, 0.0f});
        // As large as the window, so any tap that gets past the overlay is counted.
        button->setContentSize({600.0f, 854.0f});
        button->setTouchEnabled(true);
        button->addClickEventListener([this](ui::Widget*) { ++clicks; });
        screen->addChild(button);
    }
    void tap() { support::tapAt({300.0f, 400.0f}); }
    std::size_t overlays() const {
        return static_cast<std::size_t>(
            std::count_if(screen->getChildren().begin(), screen->getChildren().end(),
                          [](Node* n) { return dynamic_cast<LoadingLayer*>(n) != nullptr; }));
    }
    // Finds the circle by position in the tree, not by name: first child of the panel, then that
    // node's first child. The face is the panel's second child. Changing the order in which the
    // overlay adds its children breaks both helpers.
    static Node* circleOf(LoadingLayer* layer) {
        Node* panel = layer->getChildren().at(0);
        return panel->getChildren().at(0)->getChildren().at(0);
    }
    static Node* faceOf(LoadingLayer* layer) {
        return layer->getChildren().at(0)->getChildren().at(1);
    }

    TestScreen* screen = nullptr;
    ui::Widget* button = nullptr;
    int clicks = 0;
};

TEST_F(LoadingLayerTest, OverlayCatchesTheTapMeantForTheButtonBeneath) {
    tap();
    EXPECT_EQ(clicks, 1);
    screen->startLoading(screen);
    tap();
    EXPECT_EQ(clicks, 1);
    screen->finishLoading();
    frames(1);
    tap();
    EXPECT_EQ(clicks, 2);
}

TEST_F(LoadingLayerTest, TwoStartsLeaveOneOverlayAboveEverything) {
    screen->startLoading(screen);
    LoadingLayer* first = screen->overlay();
    screen->startLoading(screen);
    EXPECT_EQ(overlays(), 1u);
    // The second start keeps the existing layer instead of replacing it, so its animation goes on
    // undisturbed.
    EXPECT_EQ(screen->overlay(), first);
    EXPECT_EQ(first->getLocalZOrder(), ILoadingScreen::LOADING_Z_ORDER);
    screen->finishLoading();
    EXPECT_EQ(overlays(), 0u);
    EXPECT_EQ(screen->overlay(), nullptr);
    // Finishing again with no overlay must leave things in a state from which loading can start
    // anew.
    screen->finishLoading();
    screen->startLoading(screen);
    EXPECT_EQ(overlays(), 1u);
}

TEST_F(LoadingLayerTest, FinishWithoutStartDoesNothing) {
    screen->finishLoading();
    EXPECT_EQ(overlays(), 0u);
    tap();
    EXPECT_EQ(clicks, 1);
}

TEST_F(LoadingLayerTest, PanelDimsTheWholeWindow) {
    screen->startLoading(screen);
    auto* panel = dynamic_cast<ui::Layout*>(screen->overlay()->getChildren().at(0));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getContentSize(), Size(600.0f, 854.0f));
    EXPECT_EQ(panel->getBackGroundColor(), (Color3B{0, 0, 0}));
    // Half of 255, so the screen beneath stays visible but dark.
    EXPECT_EQ(panel->getBackGroundColorOpacity(), 128);
    EXPECT_TRUE(panel->isSwallowTouches());
}

TEST_F(LoadingLayerTest, SixteenDistinctTableColoursThenTheSequenceRepeats) {
    screen->startLoading(screen);
    Node* circle = circleOf(screen->overlay());
    EXPECT_EQ(circle->getPosition(), Vec2(300.0f, 427.0f));
    std::vector<Color3B> seen{circle->getColor()};
    // Each tint ends at 2k seconds and holds for one second.
    frames(30);
    for (int k = 1; k <= 15; ++k) {
        frames(120);
        seen.push_back(circle->getColor());
    }
    std::set<std::tuple<int, int, int>> distinct;
    for (const Color3B& c : seen) {
        distinct.insert({c.r, c.g, c.b});
        EXPECT_NE(std::find(LoadingLayer::COLORS.begin(), LoadingLayer::COLORS.end(), c),
                  LoadingLayer::COLORS.end());
    }
    // The starting colour plus 15 tints, none of them twice.
    EXPECT_EQ(distinct.size(), 16u);
    // 31 s: the wait again, then the first tint once more.
    frames(180);
    EXPECT_EQ(circle->getColor(), seen[1]);
}

TEST_F(LoadingLayerTest, FaceTurnsHalfEveryThreeSeconds) {
    screen->startLoading(screen);
    Node* face = faceOf(screen->overlay());
    EXPECT_FLOAT_EQ(face->getScale(), 0.85f);
    EXPECT_EQ(face->getColor(), (Color3B{0, 0, 0}));
    frames(180);
    // 180 frames are three seconds. The remainder is compared because the angle may keep growing
    // past a full turn.
    EXPECT_NEAR(std::fmod(face->getRotation(), 360.0f), 180.0f, 0.01f);
}

} // namespace
