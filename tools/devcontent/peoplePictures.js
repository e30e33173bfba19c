'use strict';
// Profile pictures (100 x 100) and cover pictures (480 x 200) of the Graph test users.
const { Canvas } = require('./canvas');

const SKIN = ['#f1c27d', '#e0ac69', '#c68642', '#8d5524', '#ffdbac'];
const HAIR = ['#2b1b0e', '#4a2f1b', '#111111', '#6d4c41'];
const BACK = ['#90caf9', '#a5d6a7', '#ffcc80', '#ce93d8', '#80cbc4', '#ef9a9a', '#fff59d', '#b0bec5'];
const SHIRT = ['#1e88e5', '#43a047', '#e53935', '#8e24aa', '#fb8c00', '#00897b'];

function profile(n) {
  const c = new Canvas(100, 100, BACK[n % BACK.length]);
  const skin = SKIN[n % SKIN.length];
  c.ellipse(50, 104, 40, 30, SHIRT[n % SHIRT.length]);
  c.rect(43, 62, 14, 14, skin);
  c.circle(50, 46, 24, skin);
  const hair = HAIR[(n >> 1) % HAIR.length];
  if (n % 2 === 0) {
    c.ellipse(50, 30, 25, 12, hair);
  } else {
    c.ellipse(50, 32, 27, 15, hair).rect(24, 32, 8, 30, hair).rect(68, 32, 8, 30, hair);
  }
  c.circle(41, 47, 3, '#222222').circle(59, 47, 3, '#222222');
  return c.ellipse(50, 58, 8, 3, '#a0522d');
}

function cover(n) {
  const sky = ['#81d4fa', '#ffcc80', '#b39ddb', '#a5d6a7'][n % 4];
  const c = new Canvas(480, 200, sky);
  c.circle(400 - n * 20, 50, 26, '#fff59d');
  const hills = ['#66bb6a', '#43a047', '#2e7d32'];
  hills.forEach((col, i) => c.ellipse(80 + i * 170 + n * 7, 210, 170, 90 - i * 12 + (n % 3) * 8, col));
  if (n % 2 === 1) c.rect(0, 180, 480, 20, '#1e88e5');
  return c;
}

module.exports = { profile, cover };
