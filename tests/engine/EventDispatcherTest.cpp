/*
 * Feeds touches, keys and custom events straight into the dispatcher and compares the log written
 * by the callbacks with the expected sequence. The fixture starts with an entered, empty scene;
 * tests hang nodes under it and attach logging listeners either to a node or to a fixed priority.
 * Negative priorities are served before the nodes, positive ones after them, and the nodes
 * themselves from front to back. A touch is tracked by its id from touch-down until it ends or is
 * cancelled. Log entries pile up, so a test with several stages clears the log between them.
 */
#include "EngineTest.h"

#include "engine/2d/Layer.h"
#include "engine/2d/Node.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"

#include <string>
#include <vector>

using namespace engine;

namespace {

class EventDispatcherTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The base set-up has to come first: it resets the director and installs the view before a
        // scene is started.
        scene = startScene();
    }

    // A full-screen node (so every touch lands on it) with a listener that logs its phases.
    EventListenerTouchOneByOne* listen(Node* node, const std::string& name, bool claim = true,
                                       bool swallow = false) {
        auto* listener = makeListener(name, claim, swallow);
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        return listener;
    }
    // Not tied to a node, so it hears touches whatever the scene contains. The priority must not
    // be 0, which the dispatcher refuses.
    EventListenerTouchOneByOne* listenFixed(int priority, const std::string& name,
                                            bool claim = true, bool swallow = false) {
        auto* listener = makeListener(name, claim, swallow);
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
        return listener;
    }
    // Creates the listener without registering it, so that tests can also check refused
    // registrations. The claim value is what onTouchBegan returns, and it decides whether the
    // later phases arrive. The callbacks copy name and claim because they run long after this call
    // has returned.
    EventListenerTouchOneByOne* makeListener(const std::string& name, bool claim, bool swallow) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        listener->onTouchBegan = [this, name, claim](Touch*, Event*) {
            log.push_back(name + " began");
            return claim;
        };
        listener->onTouchMoved = [this, name](Touch*, Event*) {
            log.push_back(name + " moved");
        };
        listener->onTouchEnded = [this, name](Touch*, Event*) {
            log.push_back(name + " ended");
        };
        listener->onTouchCancelled = [this, name](Touch*, Event*) {
            log.push_back(name + " cancelled");
        };
        return listener;
    }
    Node* child(Node* parent, int z = 0) {
        Node* node = Node::create();
        // Matches the design resolution from the base fixture, so a child left at its default
        // position covers the whole screen.
        node->setContentSize({600.0f, 854.0f});
        parent->addChild(node, z);
        return node;
    }
    // Uses touch id 0, so a test that still holds touch 0 down would have it cancelled by the new
    // touch-down.
    void tap(const Vec2& at = {100.0f, 100.0f}) {
        dispatcher->touchBegan(0, at);
        dispatcher->touchEnded(0, at);
    }

    // Base class members are initialised first, so director is already set when this line reads
    // it.
    EventDispatcher* dispatcher = director->getEventDispatcher();
    Scene* scene = nullptr;
    std::vector<std::string> log;
};

using Strings = std::vector<std::string>;

TEST_F(EventDispatcherTest, TouchesReachTheFrontMostNodeFirstBetweenFixedPriorities) {
    // Drawing order is below (z -1), back, above (z 1), then front as the later sibling of back.
    // Touches go the opposite way. The listeners are registered in a mixed order so that
    // registration cannot explain the result.
    Node* back = child(scene);
    Node* above = child(back, 1);
    Node* below = child(back, -1);
    Node* front = child(scene);
    listen(below, "below");
    listen(back, "back");
    listenFixed(5, "fixed 5");
    listen(front, "front");
    listenFixed(-2, "fixed -2");
    listen(above, "above");
    listenFixed(1, "fixed 1");
    dispatcher->touchBegan(0, {10.0f, 10.0f});
    EXPECT_EQ(log, (Strings{"fixed -2 began", "front began", "above began", "back began",
                            "below began", "fixed 1 began", "fixed 5 began"}));

    // Ends the claimed touch before the second stage; clearing the log afterwards also discards
    // the cancelled entries this produces.
    dispatcher->touchCancelled(0, {10.0f, 10.0f});
    log.clear();
    // With z -1 front is drawn before back and its whole subtree, so it moves from first to last
    // among the nodes. The dispatcher has to notice the change without any listener being
    // registered again.
    front->setLocalZOrder(-1);
    dispatcher->touchBegan(1, {10.0f, 10.0f});
    EXPECT_EQ(log, (Strings{"fixed -2 began", "above began", "back began", "below began",
                            "front began", "fixed 1 began", "fixed 5 began"}));
}

// Deeper trees: the order is the drawing order wherever the listeners hang, and two listeners of
// one node keep the order they were registered in.
TEST_F(EventDispatcherTest, TouchesFollowTheDrawingOrderThroughDeepTrees) {
    Node* list = child(scene);
    Node* behind = child(list, -3);
    // A z order counts only among siblings: the 2 here does not lift the node above list, because
    // its ancestor behind sits at -3. It is therefore drawn before list and touched last.
    Node* deepBehind = child(child(behind), 2);
    Node* rows = child(list);
    std::vector<Node*> row;
    for (int i = 0; i < 3; ++i) {
        row.push_back(child(rows));
    }
    // A child with a positive z is drawn after its parent but still before the parent's next
    // sibling, so button comes between row 2 and row 1 in touch order.
    Node* button = child(row[1], 1);
    Node* overlay = child(scene, 4);
    listen(row[2], "row 2");
    listen(deepBehind, "deep behind");
    listen(button, "button");
    listen(row[0], "row 0");
    // The second listener on the same node is called after the first, although nodes as a whole
    // are visited in reverse drawing order.
    listen(row[0], "row 0 again");
    listen(list, "list");
    listen(overlay, "overlay");
    listen(row[1], "row 1");
    dispatcher->touchBegan(0, {10.0f, 10.0f});
    EXPECT_EQ(log,
              (Strings{"overlay began", "row 2 began", "button began", "row 1 began", "row 0 began",
                       "row 0 again began", "list began", "deep behind began"}));
}

TEST_F(EventDispatcherTest, ASwallowingListenerKeepsAClaimedTouchFromTheRest) {
    Node* back = child(scene);
    Node* front = child(scene);
    listen(back, "back");
    auto* swallower = listen(front, "front", true, true);
    // Priority -1 places this listener ahead of the swallowing node, so it still gets the touch.
    // Only listeners that come later, here back, are cut off.
    listenFixed(-1, "first");
    tap();
    EXPECT_EQ(log, (Strings{"first began", "front began", "first ended", "front ended"}));

    // Not claiming lets the touch through even when swallowing.
    log.clear();
    // Changing the callback of a registered listener takes effect with the next touch. The swallow
    // flag stays set, but without a claim it has no effect, and front gets no ended phase either.
    swallower->onTouchBegan = [this](Touch*, Event*) {
        log.push_back("front declined");
        return false;
    };
    tap();
    EXPECT_EQ(
        log, (Strings{"first began", "front declined", "back began", "first ended", "back ended"}));
}

TEST_F(EventDispatcherTest, OnlyClaimingListenersSeeTheLaterPhases) {
    Node* node = child(scene);
    listen(node, "claims");
    // Declining does not stop the touch-down from being delivered; it only excludes this listener
    // from the moved and ended phases.
    listenFixed(1, "declines", false);
    dispatcher->touchBegan(3, {5.0f, 5.0f});
    dispatcher->touchMoved(3, {6.0f, 8.0f});
    // No touch-down was sent for id 99, so this move reaches nobody.
    dispatcher->touchMoved(99, {6.0f, 8.0f});
    dispatcher->touchEnded(3, {7.0f, 9.0f});
    // The first end already closed touch 3, so a repeated end is ignored and logs nothing.
    dispatcher->touchEnded(3, {7.0f, 9.0f});
    EXPECT_EQ(log, (Strings{"claims began", "declines began", "claims moved", "claims ended"}));
}

TEST_F(EventDispatcherTest, TouchesCarryTheirPathInDesignCoordinates) {
    Node* node = child(scene);
    node->setPosition(100.0f, 200.0f);
    std::vector<Vec2> seen;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch* touch, Event* event) {
        // The node sits at (100, 200), so a touch at (150, 260) becomes (50, 60) in its own space.
        seen.push_back(event->getCurrentTarget()->convertTouchToNodeSpace(touch));
        return true;
    };
    listener->onTouchEnded = [&](Touch* touch, Event*) {
        // By the time the touch ends, the start is still the touch-down point, the previous
        // location is that of the move, (160, 270), and the current one is the end point.
        seen.push_back(touch->getStartLocation());
        seen.push_back(touch->getPreviousLocation());
        seen.push_back(touch->getLocation());
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    dispatcher->touchBegan(0, {150.0f, 260.0f});
    dispatcher->touchMoved(0, {160.0f, 270.0f});
    dispatcher->touchEnded(0, {170.0f, 280.0f});
    EXPECT_EQ(seen, (std::vector<Vec2>{
                        {50.0f, 60.0f}, {150.0f, 260.0f}, {160.0f, 270.0f}, {170.0f, 280.0f}}));
}

TEST_F(EventDispatcherTest, CancelledTouchesEndWithTheCancelledPhase) {
    Node* node = child(scene);
    listen(node, "node");
    dispatcher->touchBegan(0, {1.0f, 1.0f});
    dispatcher->touchBegan(1, {2.0f, 2.0f});
    // Both open touches get the cancelled phase and are forgotten, so the end sent for id 0
    // afterwards adds no entry.
    dispatcher->cancelAllTouches();
    dispatcher->touchEnded(0, {1.0f, 1.0f});
    EXPECT_EQ(log, (Strings{"node began", "node began", "node cancelled", "node cancelled"}));

    // A new touch-down for an id still down cancels the old touch first.
    log.clear();
    dispatcher->touchBegan(4, {1.0f, 1.0f});
    dispatcher->touchBegan(4, {1.0f, 1.0f});
    dispatcher->touchEnded(4, {1.0f, 1.0f});
    EXPECT_EQ(log, (Strings{"node began", "node cancelled", "node began", "node ended"}));
}

TEST_F(EventDispatcherTest, HiddenAndOffSceneNodesGetNoNewTouches) {
    Node* hiddenParent = child(scene);
    // This node is visible itself; it misses the touch because its parent is hidden. The node
    // hidden directly and the one without a parent cover the other two reasons for being skipped.
    Node* inHidden = child(hiddenParent);
    Node* hidden = child(scene);
    Node* offScene = Node::create();
    Node* visible = child(scene);
    listen(inHidden, "in hidden");
    listen(hidden, "hidden");
    listen(offScene, "off scene");
    listen(visible, "visible");
    hiddenParent->setVisible(false);
    hidden->setVisible(false);
    dispatcher->touchBegan(0, {1.0f, 1.0f});
    EXPECT_EQ(log, (Strings{"visible began"}));

    // A claimed touch still ends on a node hidden meanwhile.
    visible->setVisible(false);
    // Visibility is checked at touch-down only. A listener that has claimed a touch can thus rely
    // on being told how it finished.
    dispatcher->touchEnded(0, {1.0f, 1.0f});
    EXPECT_EQ(log, (Strings{"visible began", "visible ended"}));
}

TEST_F(EventDispatcherTest, ListenersFollowTheirNodeInAndOutOfTheScene) {
    Node* node = child(scene);
    listen(node, "node");
    // Removing the node drops the parent's hold on it, so the test keeps its own reference until
    // the scene owns the node again.
    node->retain();
    // Passing false skips the cleanup, so the listener stays registered but silent while the node
    // is outside the scene, and works again after addChild without a new registration.
    node->removeFromParentAndCleanup(false);
    tap();
    EXPECT_TRUE(log.empty());
    scene->addChild(node);
    node->release();
    tap();
    EXPECT_EQ(log, (Strings{"node began", "node ended"}));

    // Pushed under another scene, the node is paused; popped back it listens again.
    log.clear();
    director->pushScene(Scene::create());
    // The push takes effect only in a frame; without this one the old scene would still be running
    // and would hear the tap. The single pair expected below comes from the last tap, after the
    // pop.
    frames(1);
    tap();
    director->popScene();
    frames(1);
    tap();
    EXPECT_EQ(log, (Strings{"node began", "node ended"}));
}

TEST_F(EventDispatcherTest, RemovingAllListenersOfATarget) {
    Node* parent = child(scene);
    Node* inner = child(parent);
    listen(parent, "parent");
    listen(inner, "inner");
    // By default only the listeners of the target itself go; those of its descendants stay, so
    // inner still answers.
    dispatcher->removeEventListenersForTarget(parent);
    tap();
    EXPECT_EQ(log, (Strings{"inner began", "inner ended"}));
    log.clear();
    listen(parent, "parent");
    // With true the removal goes down the tree and takes the listener of inner as well.
    dispatcher->removeEventListenersForTarget(parent, true);
    tap();
    EXPECT_TRUE(log.empty());
}

TEST_F(EventDispatcherTest, ANodeMayRemoveItselfInsideItsTouchHandler) {
    Node* node = child(scene);
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [&](Touch*, Event* event) {
        // The dispatcher is still in the middle of this touch when the node and its listener go
        // away, so it must cope with both vanishing under it.
        event->getCurrentTarget()->removeFromParent();
        return true;
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    listenFixed(1, "after");
    tap();
    // The first tap is still claimed and swallowed although the node has gone, so "after" hears
    // nothing of it. The second finds no node listener and reaches "after", which explains the
    // single pair in the log.
    tap();
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(log, (Strings{"after began", "after ended"}));
}

TEST_F(EventDispatcherTest, CustomEventsGoByAscendingFixedPriority) {
    auto add = [&](const std::string& name, int priority) {
        auto* listener = EventListenerCustom::create(
            "notif_got_gcm", [this, name](EventCustom*) { log.push_back(name); });
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
        return listener;
    };
    add("5", 5);
    add("1a", 1);
    add("-3", -3);
    // Registered without a priority, this listener still runs before 5 and after 1a, as a listener
    // of priority 1 added later would.
    dispatcher->addCustomEventListener("notif_got_gcm", [&](EventCustom*) { log.push_back("1b"); });
    dispatcher->addCustomEventListener("other", [&](EventCustom*) { log.push_back("other"); });
    dispatcher->dispatchCustomEvent("notif_got_gcm");
    EXPECT_EQ(log, (Strings{"-3", "1a", "1b", "5"}));

    log.clear();
    dispatcher->removeCustomEventListeners("notif_got_gcm");
    dispatcher->dispatchCustomEvent("notif_got_gcm");
    // Dispatching a name that has no listeners does nothing.
    dispatcher->dispatchCustomEvent("nobody");
    EXPECT_TRUE(log.empty());
}

TEST_F(EventDispatcherTest, ListenersMayBeRemovedAndAddedDuringADispatch) {
    EventListenerCustom* self = nullptr;
    EventListenerCustom* victim = nullptr;
    // The callback refers to self and victim by reference, so both may be assigned after it is
    // written, as long as that happens before the dispatch.
    self = dispatcher->addCustomEventListener("update_scrollview", [&](EventCustom*) {
        log.push_back("self");
        dispatcher->removeEventListener(self);
        dispatcher->removeEventListener(victim);
        // Removing a listener twice is allowed, even from inside its own callback.
        dispatcher->removeEventListener(self);
        dispatcher->addCustomEventListener("update_scrollview",
                                           [&](EventCustom*) { log.push_back("added"); });
    });
    victim = dispatcher->addCustomEventListener("update_scrollview",
                                                [&](EventCustom*) { log.push_back("victim"); });
    dispatcher->addCustomEventListener("update_scrollview",
                                       [&](EventCustom*) { log.push_back("last"); });
    dispatcher->dispatchCustomEvent("update_scrollview");
    // The victim was removed before its turn and is skipped. The listener added meanwhile waits
    // for the next dispatch, where it comes after last.
    EXPECT_EQ(log, (Strings{"self", "last"}));
    log.clear();
    dispatcher->dispatchCustomEvent("update_scrollview");
    EXPECT_EQ(log, (Strings{"last", "added"}));
}

TEST_F(EventDispatcherTest, CustomEventsCarryDataAndCanBeStopped) {
    // The event carries a bare pointer, so a receiver has to know the type. A local variable is
    // enough because the callbacks run before dispatchCustomEvent returns.
    int payload = 42;
    dispatcher->addCustomEventListener("sync_jawaban", [&](EventCustom* event) {
        log.push_back(std::to_string(*static_cast<int*>(event->getUserData())));
        event->stopPropagation();
    });
    dispatcher->addCustomEventListener("sync_jawaban", [&](EventCustom*) { log.push_back("x"); });
    dispatcher->dispatchCustomEvent("sync_jawaban", &payload);
    EXPECT_EQ(log, (Strings{"42"}));
}

TEST_F(EventDispatcherTest, KeyboardListenersHearTheBackKey) {
    Layer* layer = Layer::create();
    scene->addChild(layer);
    auto* listener = EventListenerKeyboard::create();
    // Each listener sets just one of the two key callbacks, and a phase without a callback is
    // skipped: the layer logs no press and the global listener no release.
    listener->onKeyReleased = [&](KeyCode key, Event*) {
        log.push_back(key == KeyCode::Back ? "back released" : "other released");
    };
    dispatcher->addEventListenerWithSceneGraphPriority(listener, layer);
    auto* global = EventListenerKeyboard::create();
    global->onKeyPressed = [&](KeyCode key, Event*) {
        log.push_back(key == KeyCode::Back ? "back pressed" : "other pressed");
    };
    dispatcher->addEventListenerWithFixedPriority(global, 1);
    dispatcher->keyPressed(KeyCode::Back);
    dispatcher->keyReleased(KeyCode::Back);
    dispatcher->keyReleased(KeyCode::Enter);
    // Once its layer has left the scene the listener falls silent, so the last release of the key
    // leaves no entry.
    layer->removeFromParent();
    dispatcher->keyReleased(KeyCode::Back);
    EXPECT_EQ(log, (Strings{"back pressed", "back released", "other released"}));
}

TEST_F(EventDispatcherTest, BadRegistrationsAreRefused) {
    Node* node = child(scene);
    auto* noCallback = EventListenerTouchOneByOne::create();
    // A touch listener without onTouchBegan is refused, since nothing could ever claim a touch for
    // it.
    EXPECT_FALSE(dispatcher->addEventListenerWithSceneGraphPriority(noCallback, node));
    auto* listener = makeListener("x", true, false);
    EXPECT_FALSE(dispatcher->addEventListenerWithSceneGraphPriority(listener, nullptr));
    EXPECT_FALSE(dispatcher->addEventListenerWithFixedPriority(listener, 0));
    // The refused attempts leave the listener unregistered, so this one succeeds. From then on it
    // belongs to that registration and cannot be attached to a node as well.
    EXPECT_TRUE(dispatcher->addEventListenerWithFixedPriority(listener, 2));
    EXPECT_FALSE(dispatcher->addEventListenerWithSceneGraphPriority(listener, node));
    EXPECT_EQ(dispatcher->addCustomEventListener("", [](EventCustom*) {}), nullptr);
    dispatcher->removeEventListener(nullptr);
}

} // namespace
