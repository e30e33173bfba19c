#pragma once

// The level curve: a level costs 63 XP more than the one before it (180, 423, 729, ...).
namespace level_curve {

// XP needed to reach the level; 0 below level 1.
unsigned totalXp(int level);

// The highest level whose total the XP reaches.
int level(unsigned xp);

} // namespace level_curve
