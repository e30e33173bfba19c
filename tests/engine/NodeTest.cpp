/*
 * Checks the node tree: child order and lookup, refused changes, inherited opacity and colour,
 * transforms, entering and leaving a scene, lifetime and drawing. Many tests only build loose
 * nodes and read values back, since these are up to date without a frame. Those about lifetime and
 * drawing start a scene, run a frame and compare an event log that the probe objects and the
 * recording renderer write to.
 */
#include "EngineTest.h"

#include "engine/2d/Layer.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "support/engine/EventLog.h"
#include "support/engine/ProbeNodes.h"
#include "support/engine/RecordingRenderer.h"

#include <string>
#include <vector>

using namespace engine;

namespace {

using NodeTest = EngineTest;

// Lists the children in the order getChildren gives them, which the ordering test relies on being
// sorted without a frame in between.
std::vector<std::string> names(const Node* parent) {
    std::vector<std::string> out;
    for (const Node* child : parent->getChildren()) {
        out.push_back(child->getName());
    }
    return out;
}

// Allows for float rounding from rotation and scaling, where exact comparison would fail.
void expectNear(const Vec2& actual, const Vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
}

TEST_F(NodeTest, ChildrenKeepZOrderThenInsertionOrder) {
    Node* parent = Node::create();
    for (const auto& [name, z] : std::vector<std::pair<std::string, int>>{
             {"a", 1}, {"b", 0}, {"c", 1}, {"d", -1}, {"e", 0}}) {
        Node* child = Node::create();
        parent->addChild(child, z, name);
    }
    EXPECT_EQ(names(parent), (std::vector<std::string>{"d", "b", "e", "a", "c"}));
    // Setting a z order moves the node behind its siblings of equal z, even when the value stays
    // the same: a already had 1 and still ends up after c. Likewise d joins the zeros behind b and
    // e.
    parent->getChildByName("a")->setLocalZOrder(1);
    parent->getChildByName("d")->setLocalZOrder(0);
    EXPECT_EQ(names(parent), (std::vector<std::string>{"b", "e", "d", "c", "a"}));
}

TEST_F(NodeTest, ChildrenAreFoundByTagAndName) {
    Node* parent = Node::create();
    Node* tagged = Node::create();
    parent->addChild(tagged, 0, 1000);
    Node* named = Node::create();
    parent->addChild(named, 0, "get_ready");
    EXPECT_EQ(parent->getChildByTag(1000), tagged);
    EXPECT_EQ(parent->getChildByName("get_ready"), named);
    EXPECT_EQ(parent->getChildByTag(5), nullptr);
    EXPECT_EQ(parent->getChildByName("missing"), nullptr);
    parent->removeChildByTag(1000);
    parent->removeChildByName("get_ready");
    parent->removeChildByName("missing");
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(NodeTest, BadHierarchyChangesAreRefused) {
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(b);
    b->addChild(c);
    // With a above b above c, this would close a loop. The calls after it try a node as its own
    // child, a child that already has a parent, and null; each must leave the tree as it was.
    c->addChild(a);
    c->addChild(c);
    a->addChild(c);
    a->addChild(nullptr);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(a->getChildrenCount(), 1u);
}

TEST_F(NodeTest, OpacityAndColourCascadeWhereEnabled) {
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    child->setOpacity(128);
    // Opacities multiply as fractions of 255: 128 * 128 / 255 is about 64. The child does not pass
    // its own on yet, so the grandchild stays at 255.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);
    child->setCascadeOpacityEnabled(true);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);

    Node* late = Node::create();
    parent->addChild(late);
    // A child added later takes on the parent's opacity at once, not only when the parent next
    // changes.
    EXPECT_EQ(late->getDisplayedOpacity(), 128);
    parent->removeChild(late);
    parent->setCascadeOpacityEnabled(false);
    // With the parent's cascade off, the child falls back to its own 128. It still cascades
    // itself, so the grandchild shows 128 too.
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 128);

    parent->setCascadeColorEnabled(true);
    parent->setColor({255, 0, 128});
    child->setColor({128, 255, 255});
    // Each channel multiplies on its own, for example green 0 * 255 / 255 = 0. The child's own
    // colour is kept, so the product can be worked out afresh later.
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{128, 0, 128}));
    EXPECT_EQ(child->getColor(), (Color3B{128, 255, 255}));
}

TEST_F(NodeTest, TransformsPlaceTheAnchorAtThePosition) {
    Node* parent = Node::create();
    parent->setPosition(10.0f, 20.0f);
    parent->setScale(0.5f);
    Node* node = Node::create();
    node->setContentSize({100.0f, 50.0f});
    node->setAnchorPoint({0.5f, 0.5f});
    node->setPosition(200.0f, 300.0f);
    node->setScaleX(2.0f);
    node->setRotation(90.0f);
    parent->addChild(node);

    expectNear(node->getNodeToParentTransform().apply(node->getAnchorPointInPoints()),
               {200.0f, 300.0f});
    // Clockwise: the node's +x axis points down in the parent.
    expectNear(node->getNodeToParentTransform().apply({100.0f, 25.0f}), {200.0f, 200.0f});
    // The anchor, (50, 25) in the node, sits at (200, 300) in the parent. The parent halves that
    // and adds its position: 100 + 10 = 110 and 150 + 20 = 170.
    expectNear(node->convertToWorldSpace({50.0f, 25.0f}), {110.0f, 170.0f});
    expectNear(node->convertToNodeSpace({110.0f, 170.0f}), {50.0f, 25.0f});
    const Vec2 world(33.0f, -7.0f);
    expectNear(node->convertToWorldSpace(node->convertToNodeSpace(world)), world);

    // Scaled, the node is 200 by 50; the quarter turn makes that 50 by 200 around (200, 300), so
    // the box starts at 200 - 25 = 175 and 300 - 100 = 200.
    const Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 175.0f, 1e-3);
    EXPECT_NEAR(box.getMinY(), 200.0f, 1e-3);
    EXPECT_NEAR(box.size.width, 50.0f, 1e-3);
    EXPECT_NEAR(box.size.height, 200.0f, 1e-3);
}

TEST_F(NodeTest, LayersArePositionedByTheirCorner) {
    Layer* layer = Layer::create();
    EXPECT_EQ(layer->getContentSize(), (Size{600.0f, 854.0f}));
    layer->setPosition(10.0f, 20.0f);
    EXPECT_EQ(layer->getBoundingBox(), (Rect{10.0f, 20.0f, 600.0f, 854.0f}));
    // Scaling still pivots on the centre.
    layer->setScale(0.5f);
    // Half size leaves a quarter free on each side: 10 + 150 = 160 and 20 + 213.5 = 233.5.
    expectNear(layer->getBoundingBox().origin, {160.0f, 233.5f});
}

TEST_F(NodeTest, ScaleZeroNodesHaveNoNodeSpace) {
    Node* node = Node::create();
    node->setContentSize({10.0f, 10.0f});
    node->setScale(0.0f);
    // A scale of zero cannot be inverted. The converted point must lie outside the node's own
    // rectangle, so that a hit test on an invisible node fails even at its position.
    EXPECT_FALSE(
        Rect(0.0f, 0.0f, 10.0f, 10.0f).containsPoint(node->convertToNodeSpace({0.0f, 0.0f})));
}

TEST_F(NodeTest, UserDataIsKeptAsGiven) {
    Node* node = Node::create();
    int value = 3;
    node->setUserData(&value);
    node->setUserString("game:17");
    EXPECT_EQ(node->getUserData(), &value);
    EXPECT_EQ(node->getUserString(), "game:17");
}

TEST_F(NodeTest, EnterAndExitReachTheWholeTree) {
    Scene* scene = startScene();
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    EXPECT_FALSE(child->isRunning());
    scene->addChild(parent);
    EXPECT_TRUE(child->isRunning());
    EXPECT_EQ(child->getScene(), scene);
    // Holds the tree across the removal, whoever else still refers to it; the release at the end
    // pairs with it.
    parent->retain();
    parent->removeFromParentAndCleanup(false);
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->getScene(), nullptr);
    parent->release();
}

TEST_F(NodeTest, AutoreleasedObjectsLiveUntilTheFrameEnds) {
    support::EventLog log;
    startScene();
    // Nothing retains this scene, so the autorelease pool alone keeps it alive until the end of
    // the frame.
    support::ProbeScene::create(log, "orphan");
    EXPECT_TRUE(log.entries.empty());
    frames(1);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"destroy orphan"}));
    EXPECT_EQ(AutoreleasePool::getInstance()->size(), 0u);
}

TEST_F(NodeTest, VisitDrawsVisibleNodesInDrawingOrderWithDesignTransforms) {
    support::EventLog log;
    support::RecordingRenderer renderer(log);
    director->setRenderer(&renderer);
    Scene* scene = startScene();
    auto* back = support::DrawProbe::create(log, "back");
    auto* front = support::DrawProbe::create(log, "front");
    auto* under = support::DrawProbe::create(log, "under");
    auto* hidden = support::DrawProbe::create(log, "hidden");
    auto* inHidden = support::DrawProbe::create(log, "in hidden");
    // Added first but with the higher z, so it must still be drawn last. The child with z -1 is
    // drawn before its own parent, and a hidden node takes its whole subtree out of the drawing.
    scene->addChild(front, 1);
    scene->addChild(back);
    back->addChild(under, -1);
    scene->addChild(hidden);
    hidden->addChild(inHidden);
    hidden->setVisible(false);
    back->setPosition(100.0f, 50.0f);
    // Drops whatever was logged during the set-up, leaving just the one frame to compare.
    log.clear();
    frames(1);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"begin frame", "draw under", "draw back",
                                                     "draw front", "end frame"}));
    // Nodes draw in design points, y up; the renderer's viewport maps them onto the frame.
    expectNear(back->lastTransform.apply({0.0f, 0.0f}), {100.0f, 50.0f});
}

} // namespace
