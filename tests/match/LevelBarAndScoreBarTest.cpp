/*
 * Checks two animated pieces of the match screens: a bar whose height eases towards a percentage,
 * and a ring that shows how far the player is within a level. The tests build the pieces in a bare
 * scene and move time by handing seconds to the Director, so nothing waits on a real clock. The
 * ring is built from a placeholder node whose named children carry the colours, sizes and
 * positions.
 */
#include "engine/2d/Label.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/ui/TextBMFont.h"
#include "match/ProgressSprite.h"
#include "support/ScreenTest.h"
#include "ui/LevelBar.h"

#include <gtest/gtest.h>

namespace {

class MatchPiecesTest : public ScreenTest {
protected:
    // The layout's placeholder of the ring.
    engine::Node* placeholder(bool caption, bool dot) {
        engine::Node* holder = engine::Node::create();
        // Returns the node, so that its look can be set in the same statement.
        auto child = [&](const char* name, engine::Node* node) {
            node->setName(name);
            holder->addChild(node);
            return node;
        };
        child("xp_bar", engine::Node::create())->setColor({200, 200, 200});
        engine::Node* arc = child("xp_bar_atas", engine::Node::create());
        // The size and the scale come back in the ring test: 0.8 as the scale of the arc, and half
        // of 120 as the distance of the dot.
        arc->setContentSize({120, 120});
        arc->setColor({46, 204, 113});
        arc->setScale(0.8f);
        child("xp_lvl", engine::Node::create())->setPosition(3, 4);
        if (caption) {
            child("lvl_txt",
                  engine::ui::TextBMFont::create("LEVEL", "Brenvia_fin/centrale_bold.fnt"))
                ->setPosition(0, -30);
        }
        if (dot) {
            child("pentil", engine::Node::create())->setColor({255, 0, 0});
        }
        scene->addChild(holder);
        return holder;
    }
};

TEST_F(MatchPiecesTest, ScoreBarEasesToItsTarget) {
    ProgressSprite* bar = ProgressSprite::create();
    bar->setContentSize({40, 0});
    bar->setMaxHeight(800);
    scene->addChild(bar);
    bar->setPercentage(50, 2);
    director->advance(1.0);
    // Half of the 2 seconds gives 1 - 0.5^4 = 0.9375 of the way: 46.875 percent of 800 is 375.
    EXPECT_NEAR(bar->getContentSize().height, 375.0f, 0.5f);
    EXPECT_FLOAT_EQ(bar->getContentSize().width, 40.0f);

    // A new target starts from the height shown now (in percent), not from the old target.
    const float shown = bar->getContentSize().height / 800.0f * 100.0f;
    bar->setPercentage(0, 2);
    director->advance(1.0 / 60);
    // The arguments are the elapsed time, the start value, the change and the duration, so the
    // change to 0 is -shown.
    EXPECT_NEAR(bar->getContentSize().height,
                ProgressSprite::easeOutQuart(1.0f / 60, shown, -shown, 2) / 100.0f * 800.0f, 0.5f);
    // Well past the duration, the bar must rest on its target and not run beyond it.
    director->advance(3.0);
    EXPECT_NEAR(bar->getContentSize().height, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(bar->percentage(), 0.0f);
}

TEST_F(MatchPiecesTest, ScoreBarWithoutDurationStaysPut) {
    ProgressSprite* bar = ProgressSprite::create();
    bar->setContentSize({40, 10});
    scene->addChild(bar);
    bar->setPercentage(80, 0);
    director->advance(1.0);
    EXPECT_FLOAT_EQ(bar->getContentSize().height, 10.0f);
}

TEST_F(MatchPiecesTest, RingFillsToTheShareOfTheLevel) {
    LevelBar* ring = LevelBar::create();
    ASSERT_TRUE(ring->initLevelBar(300, placeholder(true, true)));
    scene->addChild(ring);
    director->advance(2.1);

    engine::ProgressTimer* arc = nullptr;
    engine::Node* holder = nullptr;
    std::vector<std::string> labels;
    // The children have no names to go by, so they are told apart by type. What is neither timer
    // nor label but has a child is the holder that turns the dot.
    for (engine::Node* child : ring->getChildren()) {
        if (auto* p = dynamic_cast<engine::ProgressTimer*>(child)) {
            arc = p;
        } else if (auto* l = dynamic_cast<engine::Label*>(child)) {
            labels.push_back(l->getString());
        } else if (!child->getChildren().empty()) {
            holder = child;
        }
    }
    ASSERT_NE(arc, nullptr);
    // Level 1 runs from 180 to 423 XP, so 300 XP is 120 of 243, about 49.38 percent.
    EXPECT_NEAR(arc->getPercentage(), (300.0f - 180.0f) / (423.0f - 180.0f) * 100.0f, 0.01f);
    EXPECT_FLOAT_EQ(arc->getScaleX(), 0.8f);
    EXPECT_EQ(labels, (std::vector<std::string>{"LEVEL", "1"}));
    ASSERT_NE(holder, nullptr);
    // The same share of a full turn: 120 / 243 * 360 = 177.78 degrees.
    EXPECT_NEAR(holder->getRotation(), 177.78f, 0.05f);
    EXPECT_FLOAT_EQ(holder->getChildren().front()->getPositionY(), 60.0f);
}

TEST_F(MatchPiecesTest, RingWithoutCaptionOrDotAndNoRingForZeroXp) {
    LevelBar* ring = LevelBar::create();
    ASSERT_TRUE(ring->initLevelBar(729, placeholder(false, false)));
    EXPECT_EQ(ring->getChildrenCount(), 3u) << "background, arc and level number";

    LevelBar* none = LevelBar::create();
    // Without XP the call returns false and adds no children, even with a full placeholder.
    EXPECT_FALSE(none->initLevelBar(0, placeholder(true, true)));
    EXPECT_EQ(none->getChildrenCount(), 0u);
    EXPECT_EQ(LevelBar::getTotalXp(3), 729u);
    // A threshold belongs to the level it opens: 423 is already level 2.
    EXPECT_EQ(LevelBar::getLevel(423), 2);
}

} // namespace
