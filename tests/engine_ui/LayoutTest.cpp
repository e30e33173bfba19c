/*
 * Checks where a vertical Layout puts its children and how touches reach widgets. One table holds
 * the settings of the children and the positions they should end at; makeList() builds a list from
 * it without running a layout, so that a test can still change the list first. The positions then
 * come from forceDoLayout() or, in the first touch test, from the tap itself. The last two tests
 * build their own widgets and follow touches through clipping, disabling and a finger that leaves.
 */
#include "UiTest.h"

#include "engine/ui/Layout.h"

using namespace engine;
using namespace engine::ui;

namespace {

using Gravity = LinearLayoutParameter::Gravity;

// A position is that of the anchor point, so the expected value depends on the rows above, the
// margins (left, top, right, bottom) and the anchor. Row 1: row 0 ends at 450, the top margin
// takes 10 and the height 50, which gives 390 for a bottom anchor; its bottom margin of 5 makes
// row 2 start at 385.
struct Row {
    const char* what;
    Size size;
    Vec2 anchor;
    bool hasParameter;
    Gravity gravity;
    Margin margin;
    Vec2 expected;
};

// A 300 x 500 vertical list; each row starts below the previous one's bottom margin.
const Row ROWS[] = {
    {"centre anchor, no margins", {100, 50}, {0.5f, 0.5f}, true, Gravity::None, {}, {50, 475}},
    {"right with top and bottom margins",
     {100, 50},
     {0, 0},
     true,
     Gravity::Right,
     {0, 10, 0, 5},
     {200, 390}},
    {"centred, top anchor, left margin",
     {100, 50},
     {0, 1},
     true,
     Gravity::CenterHorizontal,
     {7, 0, 0, 0},
     {107, 385}},
    {"left, right anchor, right margin unused",
     {100, 50},
     {1, 0.5f},
     true,
     Gravity::Left,
     {3, 0, 40, 0},
     {103, 310}},
    {"no parameter counts as none", {60, 20}, {0.5f, 0.5f}, false, Gravity::None, {}, {30, 275}},
};

class LayoutTest : public UiTest {
protected:
    Layout* makeList() {
        Layout* list = Layout::create();
        list->setContentSize({300.0f, 500.0f});
        list->setLayoutType(Layout::Type::Vertical);
        for (const Row& row : ROWS) {
            Widget* child = Widget::create();
            child->setName(row.what);
            child->setContentSize(row.size);
            child->setAnchorPoint(row.anchor);
            if (row.hasParameter) {
                LinearLayoutParameter* parameter = LinearLayoutParameter::create();
                parameter->setGravity(row.gravity);
                parameter->setMargin(row.margin);
                child->setLayoutParameter(parameter);
            }
            list->addChild(child);
        }
        return list;
    }
};

TEST_F(LayoutTest, VerticalListStacksFromTheTopWithGravityAndMargins) {
    Layout* list = makeList();
    // A child that is no Widget must be passed over. It goes in last, so that indexes into ROWS
    // and into the children still match.
    Node* plain = Node::create();
    plain->setPosition(1.0f, 2.0f);
    list->addChild(plain);
    list->forceDoLayout();
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        SCOPED_TRACE(ROWS[i].what);
        EXPECT_EQ(list->getChildren()[i]->getPosition(), ROWS[i].expected);
    }
    EXPECT_EQ(plain->getPosition(), Vec2(1.0f, 2.0f));
}

TEST_F(LayoutTest, ChildSizeChangeRestacksTheRowsBelow) {
    Layout* list = makeList();
    list->forceDoLayout();
    EXPECT_FALSE(list->isLayoutDirty());
    // Row 0 grows from 50 to 100, so its centre moves to 500 − 50 = 450 and its bottom edge to
    // 400. Row 1 then lies at 400 − 10 − 50 = 340.
    static_cast<Widget*>(list->getChildren()[0])->setContentSize({100.0f, 100.0f});
    EXPECT_TRUE(list->isLayoutDirty());
    list->forceDoLayout();
    EXPECT_EQ(list->getChildren()[0]->getPosition(), Vec2(50.0f, 450.0f));
    EXPECT_EQ(list->getChildren()[1]->getPosition(), Vec2(200.0f, 340.0f));
}

TEST_F(LayoutTest, AbsoluteLayoutLeavesPositionsAlone) {
    Layout* list = makeList();
    list->setLayoutType(Layout::Type::Absolute);
    list->forceDoLayout();
    EXPECT_EQ(list->getChildren()[0]->getPosition(), Vec2(0.0f, 0.0f));
}

TEST_F(LayoutTest, TouchSeesThePlacementWithoutADrawnFrame) {
    Layout* list = makeList();
    scene->addChild(list);
    auto* first = static_cast<Widget*>(list->getChildren()[0]);
    first->setTouchEnabled(true);
    record(first);
    // Before a layout the first row would lie around the origin, so the tap hits it only if the
    // pending layout is done before the hit test.
    tap({50.0f, 475.0f});
    EXPECT_EQ(phases, (std::vector<std::string>{std::string(ROWS[0].what) + " began",
                                                std::string(ROWS[0].what) + " ended"}));
}

TEST_F(LayoutTest, ClippingPanelHidesTouchesOutsideIt) {
    Layout* clip = Layout::create();
    clip->setContentSize({100.0f, 100.0f});
    clip->setClippingEnabled(true);
    Widget* wide = Widget::create();
    wide->setName("wide");
    wide->setAnchorPoint({0.0f, 0.0f});
    wide->setContentSize({300.0f, 100.0f});
    wide->setTouchEnabled(true);
    record(wide);
    clip->addChild(wide);
    scene->addChild(clip);
    // x 250 is inside the child, 300 wide, but outside the panel of 100; x 50 is inside both.
    tap({250.0f, 50.0f});
    EXPECT_TRUE(phases.empty());
    tap({50.0f, 50.0f});
    EXPECT_EQ(phases, (std::vector<std::string>{"wide began", "wide ended"}));
}

TEST_F(LayoutTest, DisabledWidgetTakesNoTouchAndFingerLeavingCancels) {
    Widget* button = Widget::create();
    button->setName("b");
    button->setAnchorPoint({0.0f, 0.0f});
    button->setContentSize({100.0f, 100.0f});
    button->setTouchEnabled(true);
    record(button);
    scene->addChild(button);

    button->setEnabled(false);
    tap({50.0f, 50.0f});
    EXPECT_TRUE(phases.empty());

    button->setEnabled(true);
    press({50.0f, 50.0f});
    EXPECT_TRUE(button->isHighlighted());
    // The widget still gets the move that leaves it but loses its highlight, and the release
    // outside is then reported as cancelled, not as ended.
    move({150.0f, 50.0f});
    EXPECT_FALSE(button->isHighlighted());
    release({150.0f, 50.0f});
    EXPECT_EQ(phases, (std::vector<std::string>{"b began", "b moved", "b cancelled"}));
}

} // namespace
