/*
 * Drives a PageView of three pages by calls and by swipes, and reads the result from the current
 * index and from the x position of a page, where 0 means that the page fills the view. Slides take
 * time, so the tests run frames with settle() before they check where a page came to rest. The
 * swipe cases share one test body and differ in start page, distance and speed.
 */
#include "UiTest.h"

#include "engine/ui/PageView.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Three 200 x 100 pages in a 200 x 100 view at the origin.
class PageViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        pages = PageView::create();
        pages->setContentSize({200.0f, 100.0f});
        for (int i = 0; i < 3; ++i) {
            Layout* page = Layout::create();
            page->setName("page" + std::to_string(i));
            page->setContentSize({200.0f, 100.0f});
            pages->addPage(page);
        }
        pages->addEventListener([this](PageView*, PageView::EventType) { ++turns; });
        scene->addChild(pages);
    }
    float pageX(std::size_t i) const { return pages->getPages()[i]->getPositionX(); }
    void settle() { frames(30); }

    PageView* pages = nullptr;
    int turns = 0;
};

TEST_F(PageViewTest, PagesSitSideBySide) {
    EXPECT_EQ(pages->getPageCount(), 3u);
    EXPECT_FLOAT_EQ(pageX(0), 0.0f);
    EXPECT_FLOAT_EQ(pageX(1), 200.0f);
    EXPECT_FLOAT_EQ(pageX(2), 400.0f);
}

TEST_F(PageViewTest, ScrollToPageSlidesThereAndClamps) {
    pages->scrollToPage(2);
    // The index changes as soon as the slide starts, while the pages are still moving.
    EXPECT_EQ(pages->getCurrentPageIndex(), 2u);
    EXPECT_TRUE(pages->isScrolling());
    settle();
    EXPECT_FALSE(pages->isScrolling());
    EXPECT_FLOAT_EQ(pageX(2), 0.0f);
    EXPECT_EQ(turns, 1);
    // An index past the end is brought down to the last page, 2.
    pages->scrollToPage(7);
    settle();
    EXPECT_EQ(pages->getCurrentPageIndex(), 2u);
    pages->scrollToPage(0);
    settle();
    EXPECT_FLOAT_EQ(pageX(0), 0.0f);
    // Unlike scrollToPage() this jumps, so no frames are needed before the check.
    pages->setCurrentPageIndex(1);
    EXPECT_FLOAT_EQ(pageX(1), 0.0f);
}

// A finger's travel in x over a number of frames, and the page expected at rest. Speed decides the
// short ones: 20 in 30 frames is under 1 per frame and slides back, 30 in 3 frames is 10 per frame
// and turns the page. A drag of 80 turns it even when slow.
struct Swipe {
    const char* what;
    std::size_t start;
    float dx;
    int frames;
    std::size_t expected;
};

class SwipeTest : public PageViewTest, public ::testing::WithParamInterface<Swipe> {};

TEST_P(SwipeTest, ReleaseTurnsOrSlidesBack) {
    const Swipe& swipe = GetParam();
    pages->setCurrentPageIndex(swipe.start);
    const Vec2 from(100.0f, 50.0f);
    press(from);
    for (int i = 1; i <= swipe.frames; ++i) {
        // A frame passes before each move, which spreads the moves over time and gives the swipe
        // its speed.
        frames(1);
        move(from + Vec2(swipe.dx * static_cast<float>(i) / static_cast<float>(swipe.frames), 0));
    }
    release(from + Vec2(swipe.dx, 0));
    settle();
    EXPECT_EQ(pages->getCurrentPageIndex(), swipe.expected);
    EXPECT_FLOAT_EQ(pageX(swipe.expected), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Swipes, SwipeTest,
                         ::testing::Values(Swipe{"long drag left", 0, -80.0f, 30, 1},
                                           Swipe{"long drag right", 2, 80.0f, 30, 1},
                                           Swipe{"short slow drag", 1, -20.0f, 30, 1},
                                           Swipe{"short fling", 1, -30.0f, 3, 2},
                                           Swipe{"past the first page", 0, 120.0f, 30, 0},
                                           Swipe{"past the last page", 2, -120.0f, 30, 2}));

} // namespace
