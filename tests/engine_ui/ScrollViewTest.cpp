/*
 * Sends touches and timed scrolls to a ScrollView and reads the result from the y position of its
 * inner container, the scroll events, and the touch phases and clicks of the rows. With content of
 * 1000 in a view of 400, that y runs from −600 at the top to 0 at the bottom and grows as the
 * finger moves up. A touch first belongs to the row under it and goes over to the view once the
 * finger has moved far enough. Motion after the release needs frames, which settle() runs.
 */
#include "UiTest.h"

#include "engine/ui/ScrollView.h"

#include <algorithm>

using namespace engine;
using namespace engine::ui;

namespace {

// A 300 x 400 view at y 200 over ten touchable rows of 100 stacked top-down: shown from the
// top, row i covers y 500 − 100 i to 600 − 100 i on screen; rows 4 and below are clipped.
class ScrollViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        view = ScrollView::create();
        view->setContentSize({300.0f, 400.0f});
        view->setPosition(0.0f, 200.0f);
        view->setLayoutType(Layout::Type::Vertical);
        view->setInnerContainerSize({300.0f, 1000.0f});
        for (int i = 0; i < 10; ++i) {
            Widget* row = Widget::create();
            row->setName("row" + std::to_string(i));
            row->setContentSize({300.0f, 100.0f});
            row->setTouchEnabled(true);
            row->addClickEventListener(
                [this](Widget* sender) { clicks.push_back(sender->getName()); });
            record(row);
            view->addChild(row);
        }
        view->addEventListener(
            [this](ScrollView*, ScrollView::EventType type) { events.push_back(type); });
        scene->addChild(view);
        // Puts the inner container at 400 − 1000 = −600. What the setup reported is then cleared,
        // so that events holds just what the test causes.
        view->jumpToTop();
        events.clear();
    }

    float innerY() const { return view->getInnerContainerPosition().y; }
    int count(ScrollView::EventType type) const {
        return static_cast<int>(std::count(events.begin(), events.end(), type));
    }
    // Runs frames until the view rests, watching the highest and lowest content position.
    void settle() {
        for (int i = 0; i < 600 && view->isScrolling(); ++i) {
            frames(1);
            highest = std::max(highest, innerY());
            lowest = std::min(lowest, innerY());
        }
    }

    ScrollView* view = nullptr;
    std::vector<std::string> clicks;
    std::vector<ScrollView::EventType> events;
    // Both start beyond any real position, so the first frame of settle() replaces them.
    float highest = -1e9f;
    float lowest = 1e9f;
};

TEST_F(ScrollViewTest, ChildrenLiveInTheInnerContainerStackedFromItsTop) {
    EXPECT_EQ(view->getChildrenCount(), 10u);
    EXPECT_EQ(view->getChildren().front()->getParent(), view->getInnerContainer());
    EXPECT_EQ(view->getChildByName("row3"), view->getChildren()[3]);
    EXPECT_FLOAT_EQ(innerY(), -600.0f);
    // Row i has its centre at 1000 − 100 i − 50: 950 for row 0, 50 for row 9.
    view->getInnerContainer()->forceDoLayout();
    EXPECT_FLOAT_EQ(view->getChildren()[0]->getPositionY(), 950.0f);
    EXPECT_FLOAT_EQ(view->getChildren()[9]->getPositionY(), 50.0f);
}

TEST_F(ScrollViewTest, TapOnARowFiresItAndLeavesTheContentStill) {
    tap({150.0f, 550.0f});
    EXPECT_EQ(phases, (std::vector<std::string>{"row0 began", "row0 ended"}));
    EXPECT_EQ(clicks, std::vector<std::string>{"row0"});
    EXPECT_FLOAT_EQ(innerY(), -600.0f);
}

TEST_F(ScrollViewTest, SmallWiggleStaysATap) {
    press({150.0f, 350.0f});
    frames(1);
    // The finger moves by (3, 5), about 5.8 in all, which is under the drag threshold, so row 2
    // keeps the touch.
    move({153.0f, 355.0f});
    release({153.0f, 355.0f});
    EXPECT_EQ(phases, (std::vector<std::string>{"row2 began", "row2 moved", "row2 ended"}));
    EXPECT_EQ(clicks, std::vector<std::string>{"row2"});
    EXPECT_FLOAT_EQ(innerY(), -600.0f);
}

TEST_F(ScrollViewTest, DragPastTheThresholdCancelsTheRowAndScrolls) {
    view->setInertiaScrollEnabled(false);
    press({150.0f, 350.0f});
    for (int i = 1; i <= 10; ++i) {
        frames(1);
        // The first step of 15 already passes the threshold: row 2 is cancelled without a moved
        // before it. Ten steps carry the content by the full 150, from −600 to −450, with nothing
        // lost to the threshold.
        move({150.0f, 350.0f + 15.0f * static_cast<float>(i)});
    }
    frames(30);
    release({150.0f, 500.0f});
    EXPECT_EQ(phases, (std::vector<std::string>{"row2 began", "row2 cancelled"}));
    EXPECT_TRUE(clicks.empty());
    EXPECT_FLOAT_EQ(innerY(), -450.0f);
    EXPECT_GT(count(ScrollView::EventType::Scrolling), 0);
    // Row 1 now covers 550 to 650 on screen.
    tap({150.0f, 575.0f});
    EXPECT_EQ(clicks, std::vector<std::string>{"row1"});
}

TEST_F(ScrollViewTest, RowsOutsideTheClipTakeNoTouches) {
    // y 150 is below the view's lower edge at 200, where row 4 would take the tap if it were not
    // clipped.
    tap({150.0f, 150.0f});
    EXPECT_TRUE(phases.empty());
}

TEST_F(ScrollViewTest, PullPastTheTopBouncesBackExactly) {
    view->setBounceEnabled(true);
    drag({150.0f, 550.0f}, {150.0f, 350.0f}, 4);
    EXPECT_LT(innerY(), -600.0f);
    EXPECT_TRUE(view->isScrolling());
    settle();
    EXPECT_FLOAT_EQ(innerY(), -600.0f);
    EXPECT_EQ(count(ScrollView::EventType::BounceTop), 1);
    EXPECT_EQ(count(ScrollView::EventType::ScrollToTop), 1);
}

TEST_F(ScrollViewTest, PullPastTheTopWithoutBounceStopsAtTheTop) {
    // Bounce is off unless switched on, so this pull moves nothing and no Scrolling event comes.
    drag({150.0f, 550.0f}, {150.0f, 350.0f}, 4);
    settle();
    EXPECT_FLOAT_EQ(innerY(), -600.0f);
    EXPECT_EQ(count(ScrollView::EventType::Scrolling), 0);
}

// Whether the content passes the bottom edge, y 0, before it rests: with bounce it does and comes
// back, without it stops at the edge.
struct FlingCase {
    bool bounce;
    bool overshoots;
};

class FlingTest : public ScrollViewTest, public ::testing::WithParamInterface<FlingCase> {};

TEST_P(FlingTest, FlingGlidesOnAndEndsAtTheBottom) {
    view->setBounceEnabled(GetParam().bounce);
    // Three steps of 100 bring the content from −600 to −300; the speed at the release has to
    // carry it over the other 300.
    drag({150.0f, 250.0f}, {150.0f, 550.0f}, 3);
    EXPECT_FLOAT_EQ(innerY(), -300.0f);
    EXPECT_TRUE(view->isScrolling());
    settle();
    EXPECT_FALSE(view->isScrolling());
    EXPECT_FLOAT_EQ(innerY(), 0.0f);
    EXPECT_EQ(highest > 0.0f, GetParam().overshoots);
    EXPECT_EQ(count(ScrollView::EventType::BounceBottom), GetParam().bounce ? 1 : 0);
    EXPECT_GE(count(ScrollView::EventType::ScrollToBottom), 1);
}

INSTANTIATE_TEST_SUITE_P(Bounce, FlingTest,
                         ::testing::Values(FlingCase{false, false}, FlingCase{true, true}));

TEST_F(ScrollViewTest, GentleFlingSlowsDownInsideTheBounds) {
    // 10 per frame, a tenth of the speed in the fling test, so the glide ends before the bottom.
    drag({150.0f, 300.0f}, {150.0f, 340.0f}, 4);
    const float released = innerY();
    settle();
    EXPECT_GT(innerY(), released);
    EXPECT_LT(innerY(), 0.0f);
}

TEST_F(ScrollViewTest, ReleaseAfterHoldingStillDoesNotGlide) {
    press({150.0f, 300.0f});
    for (int i = 1; i <= 5; ++i) {
        frames(1);
        move({150.0f, 300.0f + 40.0f * static_cast<float>(i)});
    }
    // After 20 frames without a move the earlier speed no longer counts, so the release leaves the
    // content at −600 + 200 = −400.
    frames(20);
    release({150.0f, 500.0f});
    EXPECT_FALSE(view->isScrolling());
    EXPECT_FLOAT_EQ(innerY(), -400.0f);
}

TEST_F(ScrollViewTest, TimedScrollToTopLinearAndEased) {
    view->jumpToBottom();
    view->scrollToTop(0.5f, false);
    // 15 frames are half of the 0.5 s at 60 frames per second, so a linear scroll has done half of
    // 600. The next 20 are more than the rest needs.
    frames(15);
    EXPECT_NEAR(innerY(), -300.0f, 1.0f);
    frames(20);
    EXPECT_FLOAT_EQ(innerY(), -600.0f);
    EXPECT_EQ(count(ScrollView::EventType::AutoscrollEnded), 1);

    view->jumpToBottom();
    view->scrollToTop(0.5f, true);
    frames(15);
    // With easing the scroll is ahead at half time: past −400, where the linear one is near −300.
    EXPECT_LT(innerY(), -400.0f);
    frames(20);
    EXPECT_FLOAT_EQ(innerY(), -600.0f);
}

TEST_F(ScrollViewTest, PressStopsATimedScroll) {
    view->jumpToBottom();
    view->scrollToTop(1.0f, false);
    frames(10);
    press({150.0f, 300.0f});
    const float held = innerY();
    frames(30);
    EXPECT_FLOAT_EQ(innerY(), held);
    release({150.0f, 300.0f});
    // The press cut the scroll off, and a scroll that did not reach its target reports no end.
    EXPECT_EQ(count(ScrollView::EventType::AutoscrollEnded), 0);
}

TEST_F(ScrollViewTest, InnerSizeKeepsTheTopEdgeAndNeverShrinksBelowTheView) {
    view->setInnerContainerSize({300.0f, 1200.0f});
    // At the top, y is the view's height minus the content's: 400 − 1200 = −800. The next size is
    // raised to the view's in both directions, which leaves no room to scroll and puts y at 0.
    EXPECT_FLOAT_EQ(innerY(), -800.0f);
    view->setInnerContainerSize({100.0f, 50.0f});
    EXPECT_EQ(view->getInnerContainerSize(), Size(300.0f, 400.0f));
    EXPECT_FLOAT_EQ(innerY(), 0.0f);
}

} // namespace
