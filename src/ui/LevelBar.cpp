/*
 * Turns an XP total into an animated ring: the level curve gives the current level and the totals
 * at its two ends, and the share earned between them drives both the arc and the dot. The
 * placeholder is only read, for positions, scales, colours and the caption text, while the new
 * nodes become children of the bar. Call initLevelBar once per bar, since a second successful call
 * would add a second set of nodes.
 */
#include "ui/LevelBar.h"

#include "core/LevelCurve.h"
#include "engine/2d/Label.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/actions/ProgressFromTo.h"
#include "engine/actions/RotateActions.h"
#include "engine/base/Create.h"
#include "engine/ui/TextBMFont.h"

namespace {

constexpr const char* RING_FRAME = "lvl.png";
constexpr const char* DOT_FRAME = "dot.png";
constexpr const char* CAPTION_FONT = "Brenvia_fin/centrale_bold.fnt";
constexpr const char* NUMBER_FONT = "Brenvia_fin/centrale_light.fnt";

void copyScale(engine::Node& to, const engine::Node& from) {
    to.setScaleX(from.getScaleX());
    to.setScaleY(from.getScaleY());
}

void copyLook(engine::Node& to, const engine::Node& from) {
    copyScale(to, from);
    to.setColor(from.getColor());
}

} // namespace

LevelBar* LevelBar::create() {
    return engine::createInstance<LevelBar>();
}

unsigned LevelBar::getTotalXp(int level) {
    return level_curve::totalXp(level);
}

int LevelBar::getLevel(unsigned xp) {
    return level_curve::level(xp);
}

bool LevelBar::initLevelBar(unsigned xp, engine::Node* placeholder) {
    if (xp == 0 || !placeholder) {
        return false;
    }
    engine::Node* bar = placeholder->getChildByName("xp_bar");
    engine::Node* arc = placeholder->getChildByName("xp_bar_atas");
    engine::Node* number = placeholder->getChildByName("xp_lvl");
    // These three are required and are checked before the first addChild, so a refusal leaves the
    // bar empty.
    if (!bar || !arc || !number) {
        return false;
    }

    const int level = getLevel(xp);
    // getLevel picks the highest level already reached, so lo <= xp < hi: the unsigned subtraction
    // does not wrap and the divisor is not zero. With lo 100, hi 300 and xp 150 the share is 0.25,
    // which fills the arc to 25 percent and turns the dot by 90 degrees.
    const unsigned lo = getTotalXp(level);
    const unsigned hi = getTotalXp(level + 1);
    const float share = static_cast<float>(xp - lo) / static_cast<float>(hi - lo);
    const float percent = share * 100.0f;

    if (engine::Sprite* ring = engine::Sprite::createWithSpriteFrameName(RING_FRAME)) {
        copyLook(*ring, *bar);
        addChild(ring);
    }
    if (engine::Sprite* fill = engine::Sprite::createWithSpriteFrameName(RING_FRAME)) {
        fill->setColor(arc->getColor());
        engine::ProgressTimer* progress = engine::ProgressTimer::create(fill);
        copyScale(*progress, *arc);
        addChild(progress);
        progress->runAction(engine::ProgressFromTo::create(FILL_DURATION, 0.0f, percent));
    }
    if (auto* caption =
            dynamic_cast<engine::ui::TextBMFont*>(placeholder->getChildByName("lvl_txt"))) {
        if (engine::Label* label =
                engine::Label::createWithBMFont(CAPTION_FONT, caption->getString())) {
            label->setPosition(caption->getPosition());
            copyLook(*label, *caption);
            addChild(label);
        }
    }
    if (engine::Label* label =
            engine::Label::createWithBMFont(NUMBER_FONT, std::to_string(level))) {
        label->setName("level");
        label->setPosition(number->getPosition());
        copyLook(*label, *number);
        addChild(label);
    }
    if (engine::Node* pentil = placeholder->getChildByName("pentil")) {
        const float radius = arc->getContentSize().width * 0.5f;
        engine::Node* holder = engine::Node::create();
        addChild(holder);
        if (engine::Sprite* dot = engine::Sprite::createWithSpriteFrameName(DOT_FRAME)) {
            // The dot sits one radius above the holder's origin, so turning the holder carries it
            // round the ring; sharing FILL_DURATION with the arc makes both arrive together.
            dot->setPosition(0.0f, radius);
            copyLook(*dot, *pentil);
            holder->addChild(dot);
        }
        holder->runAction(engine::RotateBy::create(FILL_DURATION, share * 360.0f));
    }
    return true;
}
