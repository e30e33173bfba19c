'use strict';
// Level curve shared with the client: level L needs floor((63 L^2 + 297 L) / 2) XP in total.

function getTotalXp(level) {
  if (!Number.isInteger(level) || level < 1) return 0;
  return Math.floor((63 * level * level + 297 * level) / 2);
}

function getLevel(xp) {
  if (!Number.isInteger(xp) || xp <= 0) return 0;
  let level = Math.floor((Math.sqrt(504 * xp + 88209) - 297) / 126);
  // Guard against floating-point error at the level boundaries.
  while (getTotalXp(level + 1) <= xp) level += 1;
  while (level > 0 && getTotalXp(level) > xp) level -= 1;
  return level;
}

// Rank titles by level, lowest first.
const TITLES = [
  { from: 0, title: 'Pemula' },
  { from: 1, title: 'Pelajar' },
  { from: 3, title: 'Cendekia' },
  { from: 6, title: 'Pakar' },
  { from: 10, title: 'Mahaguru' },
];

function titleForLevel(level) {
  let title = TITLES[0].title;
  for (const t of TITLES) if (level >= t.from) title = t.title;
  return title;
}

function titleForXp(xp) {
  return titleForLevel(getLevel(xp));
}

module.exports = { getTotalXp, getLevel, titleForLevel, titleForXp, TITLES };
