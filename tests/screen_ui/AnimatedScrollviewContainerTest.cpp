/*
 * Drives a scroll view container through the "update_scrollview" event and through direct calls,
 * then compares sizes and positions with numbers worked out by hand. The event measures the
 * children, makes the inner area and the content node at least as large as the view, and stacks
 * the children downwards. The remaining tests cover the life of the listener: it exists from
 * construction, survives registering twice, and must be gone once the container is destroyed. A
 * fixture holds one scroll view with a top-anchored content node, and each test decides which of
 * them the container sees.
 */
#include "ui/AnimatedScrollviewContainer.h"
#include "engine/EngineTest.h"

#include "engine/events/EventDispatcher.h"

#include <memory>

using namespace engine;
using namespace engine::ui;

namespace {

class Container : public AnimatedScrollviewContainer {
public:
    // Counts deliveries before handing on to the real method, so a test can tell an event that
    // arrived and changed nothing from one that never arrived.
    void updateScrollview(EventCustom* event) override {
        ++updates;
        AnimatedScrollviewContainer::updateScrollview(event);
    }
    // Sets the inherited pointers directly. Either may be null, and both cases are tested: no
    // scroll view means no work, no content node means the children sit in the scroll view itself.
    void setLists(ScrollView* view, Widget* content) {
        _scrollView = view;
        _scrollContent = content;
    }
    int updates = 0;
};

// Builds a child that takes part in the stacking, because it carries a linear layout parameter.
// Margins are given as left, top, right, bottom. Tests that need a child without a parameter
// create the widget themselves.
Widget* panel(Node* parent, float width, float height, LinearLayoutParameter::Gravity gravity,
              Margin margin, Vec2 anchor = {0.0f, 0.0f}) {
    Widget* widget = Widget::create();
    widget->setContentSize({width, height});
    widget->setAnchorPoint(anchor);
    LinearLayoutParameter* parameter = LinearLayoutParameter::create();
    parameter->setGravity(gravity);
    parameter->setMargin(margin);
    widget->setLayoutParameter(parameter);
    parent->addChild(widget);
    return widget;
}

class AnimatedScrollviewContainerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = startScene();
        view = ScrollView::create();
        view->setContentSize({400.0f, 300.0f});
        content = Layout::create();
        content->setAnchorPoint({0.0f, 1.0f});
        view->addChild(content);
        scene->addChild(view);
        // Construction already registers the listener: the tests raise the event without calling
        // initScrollViewListener first.
        container = std::make_unique<Container>();
    }
    void TearDown() override {
        // The container goes before the engine is torn down, since its destruction still has a
        // listener to remove.
        container.reset();
        EngineTest::TearDown();
    }
    void raise() { director->getEventDispatcher()->dispatchCustomEvent("update_scrollview"); }

    Scene* scene = nullptr;
    ScrollView* view = nullptr;
    Layout* content = nullptr;
    std::unique_ptr<Container> container;
};

TEST_F(AnimatedScrollviewContainerTest, WithoutScrollViewTheEventChangesNothing) {
    panel(content, 100, 500, LinearLayoutParameter::Gravity::None, {});
    container->setLists(nullptr, content);
    raise();
    // The count shows that the event did arrive, so the unchanged sizes below come from the
    // missing scroll view and not from a missing listener.
    EXPECT_EQ(container->updates, 1);
    EXPECT_EQ(content->getContentSize(), Size(0, 0));
    EXPECT_EQ(view->getInnerContainerSize(), Size(400, 300));
}

TEST_F(AnimatedScrollviewContainerTest, ShortListFillsTheViewTallListSumsHeightsAndMargins) {
    container->setLists(view, content);
    panel(content, 100, 50, LinearLayoutParameter::Gravity::None, {0, 10, 0, 5});
    content->addChild(Node::create());
    raise();
    // 10 above + 50 + 5 below = 65, and the plain node adds nothing because it is not a widget. As
    // 65 is less than the view's 300, both sizes stay at 300.
    EXPECT_FLOAT_EQ(container->getScrollviewHeight(), 65.0f);
    EXPECT_EQ(view->getInnerContainerSize(), Size(400, 300));
    EXPECT_EQ(content->getContentSize(), Size(400, 300));

    panel(content, 100, 200, LinearLayoutParameter::Gravity::None, {0, 10, 0, 0});
    Widget* bare = Widget::create();
    bare->setContentSize({10, 100});
    content->addChild(bare);
    raise();
    // 65 from before, 10 + 200 for the new panel and 100 for the bare widget give 375. A widget
    // without a layout parameter counts with its height alone.
    EXPECT_FLOAT_EQ(container->getScrollviewHeight(), 375.0f);
    EXPECT_EQ(view->getInnerContainerSize(), Size(400, 375));
    EXPECT_EQ(content->getContentSize(), Size(400, 375));
}

TEST_F(AnimatedScrollviewContainerTest, ChildrenSitInTheScrollViewWithoutContentNode) {
    view->removeAllChildren();
    container->setLists(view, nullptr);
    Widget* first = panel(view, 100, 200, LinearLayoutParameter::Gravity::Right, {0, 10, 0, 0});
    Widget* second = panel(view, 100, 200, LinearLayoutParameter::Gravity::None, {0, 10, 0, 0});
    raise();
    EXPECT_EQ(view->getInnerContainerSize(), Size(400, 420));
    // The scroll view itself is the node: its height (300) is the running top.
    EXPECT_EQ(first->getPosition(), Vec2(300, 90));
    // The first child lands at 300 - 10 - 200 = 90 and the second at 90 - 10 - 200 = -120. Right
    // gravity puts the first at x = 400 - 100 = 300.
    EXPECT_EQ(second->getPosition(), Vec2(0, -120));
}

struct Placement {
    const char* what;
    // Decides where stacking starts: at the list's height for 0, at zero for 1.
    float listAnchorY;
    LinearLayoutParameter::Gravity gravity;
    Vec2 childAnchor;
    Vec2 first;
    Vec2 second;
};

class PlacementTest : public AnimatedScrollviewContainerTest,
                      public ::testing::WithParamInterface<Placement> {};

// A 400 x 300 list node; two 100 x 50 children with margins 10 above and 5 below.
TEST_P(PlacementTest, ChildrenStackWithGravityAndMargins) {
    const Placement& p = GetParam();
    Layout* list = Layout::create();
    list->setContentSize({400, 300});
    list->setAnchorPoint({0.0f, p.listAnchorY});
    Widget* a = panel(list, 100, 50, p.gravity, {3, 10, 99, 5}, p.childAnchor);
    Widget* b = panel(list, 100, 50, p.gravity, {3, 10, 99, 5}, p.childAnchor);
    Node* plain = Node::create();
    plain->setPosition(7, 7);
    list->addChild(plain);
    container->doLayout(list);
    EXPECT_EQ(a->getPosition(), p.first);
    EXPECT_EQ(b->getPosition(), p.second);
    EXPECT_EQ(plain->getPosition(), Vec2(7, 7));
}

// With a bottom anchor the first child is at 300 - 10 - 50 = 240 and the second at 240 - 5 - 10 -
// 50 = 175; a top anchor lowers both by 300. The left margin of 3 is added for each gravity, as in
// 400 - 100 + 3 = 303, while the right margin of 99 has no effect. The child's anchor is added
// last: half of 100 x 50 turns (153, 240) into (203, 265).
INSTANTIATE_TEST_SUITE_P(Lists, PlacementTest,
                         ::testing::Values(Placement{"bottom anchored list starts at its top edge",
                                                     0.0f,
                                                     LinearLayoutParameter::Gravity::None,
                                                     {0, 0},
                                                     {3, 240},
                                                     {3, 175}},
                                           Placement{"top anchored list starts at zero",
                                                     1.0f,
                                                     LinearLayoutParameter::Gravity::Left,
                                                     {0, 0},
                                                     {3, -60},
                                                     {3, -125}},
                                           Placement{
                                               "centre gravity centres in the width",
                                               0.0f,
                                               LinearLayoutParameter::Gravity::CenterHorizontal,
                                               {0.5f, 0.5f},
                                               {203, 265},
                                               {203, 200}},
                                           Placement{"right gravity",
                                                     0.0f,
                                                     LinearLayoutParameter::Gravity::Right,
                                                     {0, 1},
                                                     {303, 290},
                                                     {303, 225}}));

TEST_F(AnimatedScrollviewContainerTest, ChildrenWithoutParameterAreSkippedByDoLayout) {
    Widget* bare = Widget::create();
    bare->setPosition(5, 5);
    content->setContentSize({400, 300});
    content->setAnchorPoint({0, 0});
    content->addChild(bare);
    Widget* listed = panel(content, 100, 50, LinearLayoutParameter::Gravity::None, {});
    container->doLayout(content);
    EXPECT_EQ(bare->getPosition(), Vec2(5, 5));
    // 300 - 50 = 250, the very top: the bare widget added earlier took up no room, although
    // getScrollviewHeight does count such a widget.
    EXPECT_EQ(listed->getPosition(), Vec2(0, 250));
}

TEST_F(AnimatedScrollviewContainerTest, ReRegisteringLeavesOneListenerAndDestructionRemovesIt) {
    container->setLists(view, content);
    container->initScrollViewListener();
    container->initScrollViewListener();
    raise();
    EXPECT_EQ(container->updates, 1);
    container->removeScrollViewListener();
    // Removing twice must be harmless, just as registering twice must not deliver the event twice.
    container->removeScrollViewListener();
    raise();
    EXPECT_EQ(container->updates, 1);
    container->initScrollViewListener();
    container.reset();
    // Nothing is left to compare here: the event is raised after destruction, so a listener that
    // stayed behind would call into a freed object.
    raise();
}

TEST_F(AnimatedScrollviewContainerTest, ListensWhileItsScreenIsCovered) {
    container->setLists(view, content);
    // The pushed scene covers the one that holds the lists. The event must still resize them, so
    // that they are right when the screen comes back.
    director->pushScene(Scene::create());
    frames(1);
    panel(content, 100, 500, LinearLayoutParameter::Gravity::None, {});
    raise();
    EXPECT_EQ(view->getInnerContainerSize(), Size(400, 500));
}

TEST_F(AnimatedScrollviewContainerTest, TopAnchoredContentEndsUpStackedFromTheInnerTop) {
    // The screens' list: vertical type, anchored top-left, itself placed by the scroll view's
    // own vertical list.
    container->setLists(view, content);
    view->setLayoutType(Layout::Type::Vertical);
    content->setLayoutType(Layout::Type::Vertical);
    Widget* a = panel(content, 100, 200, LinearLayoutParameter::Gravity::None, {0, 10, 0, 0});
    Widget* b = panel(content, 100, 200, LinearLayoutParameter::Gravity::None, {0, 10, 0, 0});
    // Called directly with no event, so the method has to work without reading its argument.
    container->updateScrollview(nullptr);
    // Runs the vertical layouts from the child upwards, and these decide the final places. The
    // inner height is 2 x (10 + 200) = 420, so the content's top edge sits at 420, the first child
    // at 420 - 10 - 200 = 210 and the second at 0.
    Layout::layoutAncestors(a);
    EXPECT_EQ(content->getPosition(), Vec2(0, 420));
    EXPECT_EQ(a->getPosition(), Vec2(0, 210));
    EXPECT_EQ(b->getPosition(), Vec2(0, 0));
}

} // namespace
