/*
 * Checks actions by stepping a running scene frame by frame and comparing node state at exact
 * frame numbers. A test starts actions on a node, advances with frames(n), 60 frames to the
 * second, and reads position, opacity or rotation; callbacks note now() to show in which frame
 * they ran. The expected numbers follow from that rate, so a one-second action must still be short
 * of its end after 59 frames and finished after 60. Combined actions, pausing, stopping and
 * refused input are covered the same way.
 */
#include "RunningNodeTest.h"

#include "engine/2d/Node.h"
#include "engine/actions/Actions.h"
#include "support/engine/ProbeNodes.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

class ActionTest : public RunningNodeTest {};

// One row of the table below. prepare must set a start value that differs from the end, since
// atEnd has to be false one frame early; a null prepare selects a ProgressProbe as the target in
// place of a plain Node.
struct EndValueCase {
    const char* name;
    std::function<void(Node*)> prepare;
    std::function<Action*()> make;
    std::function<bool(const Node*)> atEnd;
};

TEST_F(ActionTest, OneSecondActionsReachTheirEndValueInTheSixtiethFrame) {
    const std::vector<EndValueCase> cases = {
        {"move to", [](Node* n) { n->setPosition(0.1f, 0.7f); },
         [] { return MoveTo::create(1.0f, Vec2(300.3f, -20.9f)); },
         [](const Node* n) {
             // Compared exactly on purpose: 0.1 and 300.3 have no exact binary form, so an action
             // that ends a rounding error away from its target fails here.
             return n->getPosition() == Vec2(300.3f, -20.9f);
         }},
        {"move by", [](Node* n) { n->setPosition(10.0f, 10.0f); },
         [] { return MoveBy::create(1.0f, Vec2(-40.0f, 25.0f)); },
         [](const Node* n) {
             return n->getPosition() == Vec2(-30.0f, 35.0f);
         }},
        {"fade in", [](Node* n) { n->setOpacity(76); }, [] { return FadeIn::create(1.0f); },
         [](const Node* n) {
             return n->getOpacity() == 255;
         }},
        {"fade out", [](Node* n) { n->setOpacity(200); }, [] { return FadeOut::create(1.0f); },
         [](const Node* n) {
             return n->getOpacity() == 0;
         }},
        {"fade to", [](Node* n) { n->setOpacity(0); }, [] { return FadeTo::create(1.0f, 128); },
         [](const Node* n) {
             return n->getOpacity() == 128;
         }},
        {"tint to",
         [](Node* n) {
             n->setColor({255, 255, 255});
         },
         [] {
             return TintTo::create(1.0f, {30, 53, 76});
         },
         [](const Node* n) {
             return n->getColor() == Color3B{30, 53, 76};
         }},
        {"rotate by", [](Node* n) { n->setRotation(10.0f); },
         [] { return RotateBy::create(1.0f, 360.0f); },
         [](const Node* n) {
             // The sum is not wrapped into one turn: 10 + 360 reads 370, not 10.
             return n->getRotation() == 370.0f;
         }},
        {"rotate to the short way", [](Node* n) { n->setRotation(350.0f); },
         [] { return RotateTo::create(1.0f, 10.0f); },
         [](const Node* n) {
             // The short way from 350 runs up through 360, yet the final value must be the 10 that
             // was asked for, not 370.
             return n->getRotation() == 10.0f;
         }},
        {"scale to", [](Node* n) { n->setScale(1.0f); },
         [] { return ScaleTo::create(1.0f, 0.85f, 2.0f); },
         [](const Node* n) {
             return n->getScaleX() == 0.85f && n->getScaleY() == 2.0f;
         }},
        {"progress from to", nullptr, [] { return ProgressFromTo::create(1.0f, 0.0f, 100.0f); },
         [](const Node* n) {
             return dynamic_cast<const support::ProgressProbe*>(n)->getPercentage() == 100.0f;
         }},
    };
    for (const EndValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        Node* target = c.prepare ? Node::create() : support::ProgressProbe::create();
        scene->addChild(target);
        if (c.prepare) {
            c.prepare(target);
        }
        target->runAction(c.make());
        // One frame early the value is close but not there: the fade to 128, for example, stands
        // near 128 * 59 / 60 = 125.9.
        frames(59);
        EXPECT_FALSE(c.atEnd(target));
        EXPECT_EQ(target->getNumberOfRunningActions(), 1u);
        frames(1);
        EXPECT_TRUE(c.atEnd(target));
        EXPECT_EQ(target->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionTest, RotateToTurnsTheShortWayRound) {
    node->setRotation(350.0f);
    node->runAction(RotateTo::create(1.0f, 10.0f));
    frames(30);
    // Half of the short 20 degree turn gives 350 + 10 = 360; the long way round would be at 350 -
    // 170 = 180 by now.
    EXPECT_NEAR(node->getRotation(), 360.0f, 1e-3);
}

TEST_F(ActionTest, EaseCurvesBendTheTimeRatio) {
    struct Case {
        const char* name;
        std::function<Action*(ActionInterval*)> ease;
        float xAtHalfTime;
    };
    // Ease out raises the time ratio to 1 / rate and ease in raises it to rate. At half time over
    // 100 units, rate 3 gives about 79.4 easing out and 12.5 easing in, and rate 5 gives about
    // 87.1 easing out.
    const std::vector<Case> cases = {
        {"ease out rate 3", [](ActionInterval* a) { return EaseOut::create(a, 3.0f); },
         100.0f * std::cbrt(0.5f)},
        {"ease out rate 5", [](ActionInterval* a) { return EaseOut::create(a, 5.0f); },
         100.0f * std::pow(0.5f, 0.2f)},
        {"ease in rate 3", [](ActionInterval* a) { return EaseIn::create(a, 3.0f); }, 12.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one node, and the previous one left it at x = 100, where this move would
        // have no way to go.
        node->setPosition(0.0f, 0.0f);
        node->runAction(c.ease(MoveTo::create(1.0f, Vec2(100.0f, 0.0f))));
        frames(30);
        EXPECT_NEAR(node->getPositionX(), c.xAtHalfTime, 1e-3);
        frames(30);
        EXPECT_EQ(node->getPosition(), Vec2(100.0f, 0.0f));
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
    // A rate of 0 has no reciprocal to use as the exponent, so no action is created.
    EXPECT_EQ(EaseOut::create(MoveTo::create(1.0f, Vec2()), 0.0f), nullptr);
}

TEST_F(ActionTest, SequencePartsFollowWithoutALostFrame) {
    std::vector<std::uint64_t> called;
    node->runAction(Sequence::create({MoveTo::create(1.0f, Vec2(60.0f, 0.0f)),
                                      MoveTo::create(1.0f, Vec2(60.0f, 60.0f)),
                                      CallFunc::create([&] { called.push_back(now()); })}));
    frames(60);
    EXPECT_EQ(node->getPosition(), Vec2(60.0f, 0.0f));
    // Frame 61 must already show the first step of the second move, 60 / 60 = 1. A frame lost at
    // the change of parts would leave y at 0.
    frames(1);
    EXPECT_NEAR(node->getPositionY(), 1.0f, 1e-3);
    frames(59);
    EXPECT_EQ(node->getPosition(), Vec2(60.0f, 60.0f));
    // The callback takes no time of its own, so it runs in frame 120, together with the end of the
    // second move.
    EXPECT_EQ(called, std::vector<std::uint64_t>{120});
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, InstantPartsHappenInTheFrameTheirTurnComes) {
    std::vector<std::string> log;
    auto mark = [&](const std::string& what) {
        return CallFunc::create(
            [&log, what, this] { log.push_back(what + "@" + std::to_string(now())); });
    };
    node->runAction(Sequence::create(
        {mark("a"), DelayTime::create(1.0f), mark("b"), mark("c"), DelayTime::create(0.5f),
         CallFuncN::create([&](Node* n) { log.push_back(n == node ? "node" : "other"); })}));
    frames(120);
    // "a" runs in the first frame, not inside runAction. That frame also counts towards the delay,
    // so "b" and "c" share frame 60, and the last callback is due in frame 90, well within the 120
    // run.
    EXPECT_EQ(log, (std::vector<std::string>{"a@1", "b@60", "c@60", "node"}));
}

TEST_F(ActionTest, SpawnRunsItsPartsTogetherForTheLongestDuration) {
    node->setOpacity(0);
    node->runAction(
        Spawn::create({MoveTo::create(1.0f, Vec2(100.0f, 0.0f)), FadeTo::create(2.0f, 200)}));
    // After one second the move is complete while the two-second fade is halfway, at 200 * 60 /
    // 120 = 100. The spawn counts as one running action until frame 120, when its longest part
    // ends.
    frames(60);
    EXPECT_EQ(node->getPosition(), Vec2(100.0f, 0.0f));
    EXPECT_EQ(node->getOpacity(), 100);
    frames(59);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(1);
    EXPECT_EQ(node->getOpacity(), 200);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatRunsItsActionTheGivenNumberOfTimes) {
    std::vector<std::uint64_t> called;
    node->runAction(Repeat::create(Sequence::create({DelayTime::create(0.5f), CallFunc::create([&] {
                                                         called.push_back(now());
                                                     })}),
                                   4));
    // Four rounds of 30 frames end at 120; the other 180 frames would reveal a fifth round.
    frames(300);
    EXPECT_EQ(called, (std::vector<std::uint64_t>{30, 60, 90, 120}));
    EXPECT_EQ(Repeat::create(DelayTime::create(1.0f), 0), nullptr);
}

TEST_F(ActionTest, RepeatForeverCarriesOnWithoutGapsUntilStopped) {
    Node* spinner = Node::create();
    scene->addChild(spinner);
    spinner->runAction(RepeatForever::create(RotateBy::create(1.0f, 360.0f)));
    std::vector<std::uint64_t> called;
    node->runAction(RepeatForever::create(Sequence::create(
        {DelayTime::create(1.0f), CallFunc::create([&] { called.push_back(now()); })})));
    frames(90);
    // 90 frames are one and a half turns. The angle goes on from 360 to 540, so a new round starts
    // where the last one ended.
    EXPECT_NEAR(spinner->getRotation(), 540.0f, 1e-2);
    frames(90);
    EXPECT_EQ(called, (std::vector<std::uint64_t>{60, 120, 180}));
    node->stopAllActions();
    spinner->stopAllActions();
    const float rotation = spinner->getRotation();
    // Long enough for a fourth call, due in frame 240, had the stop left anything running.
    frames(60);
    EXPECT_EQ(called.size(), 3u);
    EXPECT_EQ(spinner->getRotation(), rotation);
}

// The shape of the loading panel: move, pause, move back, pause, for ever.
TEST_F(ActionTest, EasedPingPongRepeatsExactly) {
    node->setPosition(50.0f, 10.0f);
    node->runAction(RepeatForever::create(Sequence::create(
        {EaseOut::create(MoveTo::create(1.0f, Vec2(-20.0f, 10.0f)), 3.0f), DelayTime::create(1.0f),
         EaseOut::create(MoveTo::create(1.0f, Vec2(120.0f, 10.0f)), 3.0f),
         DelayTime::create(1.0f)})));
    // Frame counts and the x due after each: out, pause, back, pause, out again. The first move
    // starts from 50 but the fifth step starts from 120, so the repeated move has to take its
    // start from where the node is then.
    const std::vector<std::pair<int, float>> expected = {
        {60, -20.0f}, {60, -20.0f}, {60, 120.0f}, {60, 120.0f}, {60, -20.0f}};
    for (const auto& [count, x] : expected) {
        frames(count);
        EXPECT_FLOAT_EQ(node->getPositionX(), x);
    }
}

// The callback stops the sequence it is itself part of, along with the move, and then starts a
// fade. Only that fade may survive: `later` stays 0 and the count is 1.
TEST_F(ActionTest, StoppingAllActionsFromACallbackEndsTheRestAtOnce) {
    node->setPosition(0.0f, 0.0f);
    node->runAction(MoveBy::create(10.0f, Vec2(600.0f, 0.0f)));
    int later = 0;
    node->runAction(Sequence::create({DelayTime::create(0.5f), CallFunc::create([&] {
                                          node->stopAllActions();
                                          node->setOpacity(76);
                                          node->runAction(FadeIn::create(1.0f));
                                      }),
                                      CallFunc::create([&] { ++later; })}));
    frames(30);
    const float x = node->getPositionX();
    // 600 units in 10 seconds is one unit a frame, so the move has made its 30th step by the time
    // the callback stops it.
    EXPECT_NEAR(x, 30.0f, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    frames(60);
    EXPECT_EQ(node->getPositionX(), x);
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(later, 0);
}

TEST_F(ActionTest, AnActionStartedDuringTheSchedulerPassBeginsNextFrame) {
    node->setPosition(0.0f, 0.0f);
    std::uint64_t startedAt = 0;
    node->scheduleOnce(
        [&](float) {
            startedAt = now();
            node->runAction(MoveTo::create(1.0f, Vec2(10.0f, 0.0f)));
        },
        0.5f, "start");
    frames(31);
    EXPECT_EQ(startedAt, 30u);
    // The scheduled call comes in frame 30 and the move takes its first step, 10 / 60, in frame
    // 31. It therefore ends in frame 90, 60 frames after the call.
    EXPECT_NEAR(node->getPositionX(), 10.0f / 60.0f, 1e-4);
    frames(59);
    EXPECT_EQ(node->getPositionX(), 10.0f);
}

TEST_F(ActionTest, ActionsPauseOffTheRunningSceneAndStopOnCleanup) {
    node->setPosition(0.0f, 0.0f);
    node->runAction(MoveBy::create(1.0f, Vec2(60.0f, 0.0f)));
    frames(30);
    // Keeps the node alive while it has no parent; the release below comes after addChild, when
    // the scene holds it again.
    node->retain();
    // Without cleanup the action stays on the node, paused halfway at 30, and runs its other 30
    // frames once the node is back in the scene.
    node->removeFromParentAndCleanup(false);
    EXPECT_TRUE(director->getActionManager()->isTargetPaused(node));
    frames(60);
    EXPECT_NEAR(node->getPositionX(), 30.0f, 1e-3);
    scene->addChild(node);
    frames(30);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60.0f);

    node->runAction(MoveBy::create(1.0f, Vec2(60.0f, 0.0f)));
    // This removal does clean up, so the new move is dropped before its first frame and adding the
    // node again does not revive it.
    node->removeFromParent();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    scene->addChild(node);
    node->release();
    frames(60);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60.0f);
}

// The removal cleans up the node's actions while the sequence is in the middle of its step, so the
// action pass has to cope with a target that goes away under it and leave the fade out undone.
TEST_F(ActionTest, ACallbackMayRemoveItsOwnNode) {
    node->runAction(Sequence::create(
        {CallFuncN::create([](Node* n) { n->removeFromParent(); }), FadeOut::create(0.5f)}));
    frames(60);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ActionTest, TagsFindAndStopActions) {
    Action* fade = FadeOut::create(1.0f);
    fade->setTag(7);
    node->runAction(fade);
    node->runAction(MoveBy::create(1.0f, Vec2(1.0f, 0.0f)));
    EXPECT_EQ(node->getActionByTag(7), fade);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, AClonedSequenceRunsOnItsOwn) {
    Sequence* original = Sequence::create(
        {MoveBy::create(1.0f, Vec2(10.0f, 0.0f)), MoveBy::create(1.0f, Vec2(0.0f, 10.0f))});
    Node* other = Node::create();
    scene->addChild(other);
    node->runAction(original);
    frames(60);
    // Cloned while the original is halfway through. The copy must start from the beginning with
    // its own progress, needing all 120 frames to reach (10, 10), while the original needs only 60
    // more.
    other->runAction(original->clone());
    frames(120);
    EXPECT_EQ(node->getPosition(), Vec2(10.0f, 10.0f));
    EXPECT_EQ(other->getPosition(), Vec2(10.0f, 10.0f));
}

TEST_F(ActionTest, BadActionsAreRefused) {
    // One null part refuses the whole sequence instead of being skipped.
    EXPECT_EQ(Sequence::create({MoveBy::create(1.0f, Vec2()), nullptr}), nullptr);
    EXPECT_EQ(Spawn::create(std::vector<FiniteTimeAction*>{}), nullptr);
    EXPECT_EQ(CallFunc::create(nullptr), nullptr);
    EXPECT_EQ(node->runAction(nullptr), nullptr);

    Action* shared = FadeOut::create(1.0f);
    Node* other = Node::create();
    scene->addChild(other);
    node->runAction(shared);
    // The action already runs on `node`, so a second target is refused and gets nothing to run.
    other->runAction(shared);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);

    // A progress action on a node without a percentage does nothing.
    node->runAction(ProgressFromTo::create(0.5f, 0.0f, 100.0f));
    // Enough for both the fade and the progress action to run out, so neither may be left over.
    frames(60);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

} // namespace
