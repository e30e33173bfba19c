/*
 * Checks how a view fits the 600 by 854 design area into frames of other sizes, and how it
 * converts points between frame and design. The two table-driven tests resize one view again and
 * again, so each resize has to work out scale, visible area and viewport afresh. Frame points
 * count y downwards from the top, design points upwards from the bottom, which is why the corner
 * checks swap minimum and maximum.
 */
#include "EngineTest.h"

#include "engine/platform/View.h"

#include <vector>

using namespace engine;

namespace {

using ViewTest = EngineTest;

// A frame size with the scale and the visible part of the design expected for it, the latter in
// design points.
struct FrameCase {
    Size frame;
    float scale;
    Size visibleSize;
    Vec2 visibleOrigin;
};

TEST_F(ViewTest, NoBorderScalesByTheLargerRatioAndCropsTheRest) {
    // For 1080 by 1920 the ratios are 1.8 and about 2.248. The larger one wins, so 1080 / 2.248 =
    // 480.375 points of the width show, and the cut is shared by both sides: (600 - 480.375) / 2 =
    // 59.8125.
    const std::vector<FrameCase> cases = {
        {{600.0f, 854.0f}, 1.0f, {600.0f, 854.0f}, {0.0f, 0.0f}},
        {{480.0f, 854.0f}, 1.0f, {480.0f, 854.0f}, {60.0f, 0.0f}},
        {{1080.0f, 1920.0f}, 1920.0f / 854.0f, {480.375f, 854.0f}, {59.8125f, 0.0f}},
        {{1200.0f, 854.0f}, 2.0f, {600.0f, 427.0f}, {0.0f, 213.5f}},
        {{300.0f, 854.0f}, 1.0f, {300.0f, 854.0f}, {150.0f, 0.0f}},
        {{2048.0f, 1536.0f}, 2048.0f / 600.0f, {600.0f, 450.0f}, {0.0f, 202.0f}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame.width << "x" << c.frame.height);
        director->getView()->setFrameSize(c.frame);
        EXPECT_FLOAT_EQ(director->getView()->getScale(), c.scale);
        EXPECT_NEAR(director->getVisibleSize().width, c.visibleSize.width, 1e-3);
        EXPECT_NEAR(director->getVisibleSize().height, c.visibleSize.height, 1e-3);
        EXPECT_NEAR(director->getVisibleOrigin().x, c.visibleOrigin.x, 1e-3);
        EXPECT_NEAR(director->getVisibleOrigin().y, c.visibleOrigin.y, 1e-3);
        // The design size stays the same however much of it is cropped.
        EXPECT_EQ(director->getWinSize(), (Size{600.0f, 854.0f}));

        // The frame's corners are the visible rectangle's corners.
        const View* view = director->getView();
        const Rect visible = view->getVisibleRect();
        const Vec2 topLeft = view->frameToDesign({0.0f, 0.0f});
        const Vec2 bottomRight = view->frameToDesign({c.frame.width, c.frame.height});
        EXPECT_NEAR(topLeft.x, visible.getMinX(), 1e-3);
        EXPECT_NEAR(topLeft.y, visible.getMaxY(), 1e-3);
        EXPECT_NEAR(bottomRight.x, visible.getMaxX(), 1e-3);
        EXPECT_NEAR(bottomRight.y, visible.getMinY(), 1e-3);
        const Vec2 back = view->getDesignToFrameTransform().apply(topLeft);
        EXPECT_NEAR(back.x, 0.0f, 1e-2);
        EXPECT_NEAR(back.y, 0.0f, 1e-2);
    }
}

TEST_F(ViewTest, ShowAllScalesByTheSmallerRatioAndShowsTheWholeDesign) {
    struct Case {
        Size frame;
        float scale;
        Rect viewport;
    };
    // For 480 by 854 the ratios are 0.8 and 1. The smaller one wins, the design becomes 854 * 0.8
    // = 683.2 high, and the rest is split into two bars of 85.4.
    const std::vector<Case> cases = {
        {{600.0f, 854.0f}, 1.0f, {0.0f, 0.0f, 600.0f, 854.0f}},
        {{480.0f, 854.0f}, 0.8f, {0.0f, 85.4f, 480.0f, 683.2f}},
        {{720.0f, 1280.0f}, 1.2f, {0.0f, 127.6f, 720.0f, 1024.8f}},
        {{1200.0f, 854.0f}, 1.0f, {300.0f, 0.0f, 600.0f, 854.0f}},
    };
    View* view = director->getView();
    view->setDesignResolutionSize(600.0f, 854.0f, ResolutionPolicy::ShowAll);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frame.width << "x" << c.frame.height);
        view->setFrameSize(c.frame);
        EXPECT_FLOAT_EQ(view->getScale(), c.scale);
        EXPECT_NEAR(view->getViewport().origin.x, c.viewport.origin.x, 1e-3);
        EXPECT_NEAR(view->getViewport().origin.y, c.viewport.origin.y, 1e-3);
        EXPECT_NEAR(view->getViewport().size.width, c.viewport.size.width, 1e-3);
        EXPECT_NEAR(view->getViewport().size.height, c.viewport.size.height, 1e-3);
        EXPECT_EQ(director->getVisibleSize(), (Size{600.0f, 854.0f}));
        EXPECT_EQ(director->getVisibleOrigin(), Vec2());
        // The design area's corners land on the viewport's.
        const Vec2 topLeft = view->getDesignToFrameTransform().apply({0.0f, 854.0f});
        EXPECT_NEAR(topLeft.x, c.viewport.origin.x, 1e-2);
        // The viewport's y counts from the bottom of the frame, the converted point's from the
        // top, hence the subtraction: 854 - (85.4 + 683.2) = 85.4.
        EXPECT_NEAR(topLeft.y, c.frame.height - c.viewport.getMaxY(), 1e-2);
    }
}

TEST_F(ViewTest, WithoutDesignResolutionTheFrameIsTheDesign) {
    // A separate view, since the director's already has a design size set.
    View* view = View::create("brenvia");
    EXPECT_EQ(view->getName(), "brenvia");
    EXPECT_EQ(view->getFrameSize(), View::DEFAULT_FRAME_SIZE);
    EXPECT_EQ(view->getDesignResolutionSize(), View::DEFAULT_FRAME_SIZE);
    EXPECT_EQ(view->getScale(), 1.0f);
    EXPECT_EQ(view->getVisibleOrigin(), Vec2());
}

TEST_F(ViewTest, NonPositiveSizesAreRefused) {
    // One bad dimension is enough to be refused.
    EXPECT_EQ(View::create("bad", {0.0f, 100.0f}), nullptr);
    View* view = director->getView();
    // Refused calls must leave the earlier sizes untouched, not set them in part: the height of 5
    // is not taken over either.
    view->setFrameSize({-1.0f, 5.0f});
    view->setDesignResolutionSize(0.0f, 0.0f, ResolutionPolicy::NoBorder);
    EXPECT_EQ(view->getFrameSize(), (Size{600.0f, 854.0f}));
    EXPECT_EQ(view->getDesignResolutionSize(), (Size{600.0f, 854.0f}));
}

} // namespace
