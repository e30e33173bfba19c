#pragma once

#include "engine/2d/Node.h"

// The XP ring: a background ring, an arc filled to the share of the current level already
// earned, a dot running to the arc's end, the level number and a caption, placed and coloured
// after a placeholder of the screen's layout.
class LevelBar : public engine::Node {
public:
    static LevelBar* create();

    // XP needed to reach the level; 0 below level 1.
    static unsigned getTotalXp(int level);
    // The highest level whose total the XP reaches.
    static int getLevel(unsigned xp);

    // Builds the ring from the placeholder's children "xp_bar", "xp_bar_atas", "xp_lvl" and the
    // optional "lvl_txt" and "pentil"; false, building nothing, for 0 XP.
    bool initLevelBar(unsigned xp, engine::Node* placeholder);

    static constexpr float FILL_DURATION = 2.0f;
};
