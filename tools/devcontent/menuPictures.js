'use strict';
// Topic and subtopic icons (128 x 128), topic banners, the promotion banner and the in-house ads.
const { Canvas } = require('./canvas');

const SIZE = 128;

function hex(rgbText) {
  return rgbText.split(',').map((n) => Number(n));
}

function lighten([r, g, b], t) {
  return [r, g, b].map((v) => Math.round(v + (255 - v) * t));
}

// Symbols drawn on the icons, by the slug of the topic or subtopic.
const SYMBOLS = {
  sains: (c, ink, bg) => c.ellipse(64, 64, 48, 14, ink).ellipse(64, 64, 42, 8, bg).circle(64, 64, 24, ink),
  matematika: (c, ink) => c.rect(40, 58, 48, 12, ink).rect(58, 40, 12, 48, ink),
  geografi: (c, ink, bg) => c.ring(64, 64, 34, 6, ink).rect(30, 61, 68, 6, ink).ellipse(64, 64, 13, 33, ink).ellipse(64, 64, 8, 29, bg).rect(62, 30, 4, 68, ink),
  sejarah: (c, ink) => c.rect(34, 88, 60, 8, ink).rect(40, 44, 10, 44, ink).rect(59, 44, 10, 44, ink).rect(78, 44, 10, 44, ink).polygon([[30, 44], [64, 24], [98, 44]], ink),
  bahasa: (c, ink) => c.roundRect(28, 34, 72, 48, 10, ink).polygon([[44, 80], [58, 80], [40, 98]], ink),
  olahraga: (c, ink) => c.ring(64, 64, 34, 6, ink).regular(64, 64, 12, 5, ink),
  tata_surya: (c, ink) => c.circle(64, 64, 20, ink).ring(64, 64, 40, 3, ink).circle(98, 44, 7, ink),
  tubuh_manusia: (c, ink) => c.circle(50, 54, 18, ink).circle(78, 54, 18, ink).polygon([[33, 60], [95, 60], [64, 98]], ink),
  warna_cahaya: (c) => c.circle(50, 52, 22, '#e53935').circle(78, 52, 22, '#fdd835').circle(64, 78, 22, '#1e88e5'),
  aritmetika: (c, ink) => c.rect(36, 50, 56, 8, ink).rect(36, 70, 56, 8, ink),
  geometri: (c, ink) => c.polygon([[64, 28], [100, 96], [28, 96]], ink),
  pecahan: (c, ink) => c.ring(64, 64, 36, 5, ink).sector(64, 64, 32, 0, 90, ink),
  bendera_negara: (c, ink) => c.rect(38, 28, 6, 74, ink).rect(44, 30, 48, 18, '#e53935').rect(44, 48, 48, 18, '#ffffff'),
  ibu_kota_dunia: (c, ink) => c.rect(34, 60, 16, 36, ink).rect(56, 40, 16, 56, ink).rect(78, 52, 16, 44, ink),
  nusantara: (c, ink) => c.ellipse(44, 60, 20, 10, ink).ellipse(78, 70, 24, 9, ink).ellipse(70, 46, 10, 6, ink),
  sejarah_indonesia: (c) => c.rect(32, 36, 64, 28, '#e53935').rect(32, 64, 64, 28, '#ffffff'),
  sejarah_dunia: (c, ink) => c.polygon([[64, 30], [100, 96], [28, 96]], ink),
  penemu_ilmuwan: (c, ink) => c.circle(64, 56, 22, ink).rect(56, 78, 16, 16, ink),
  peribahasa: (c, ink, bg) => c.roundRect(30, 34, 68, 60, 6, ink).rect(62, 34, 4, 60, bg),
  bahasa_inggris: (c, ink) => c.textCentered('ABC', 64, 64, 5, ink),
  tata_bahasa: (c, ink) => c.textCentered('AZ', 64, 64, 6, ink),
  sepak_bola: (c, ink, bg) => c.circle(64, 64, 34, ink).regular(64, 64, 13, 5, bg),
  bulu_tangkis: (c, ink) => c.polygon([[48, 34], [80, 34], [72, 80], [56, 80]], ink).circle(64, 88, 12, ink),
  olimpiade: (c) => [[40, 56, '#0081c8'], [64, 56, '#000000'], [88, 56, '#ee334e'], [52, 74, '#fcb131'], [76, 74, '#00a651']].forEach(([x, y, col]) => c.ring(x, y, 14, 4, col)),
};

function icon(slug, color) {
  const draw = SYMBOLS[slug];
  if (!draw) throw new Error(`no icon symbol for ${slug}`);
  const c = new Canvas(SIZE, SIZE, [0, 0, 0, 0]);
  c.roundRect(4, 4, 120, 120, 26, color);
  draw(c, lighten(color, 0.85), color);
  return c;
}

function banner(title, color, width = 560, height = 180) {
  const c = new Canvas(width, height, lighten(color, 0.75));
  c.roundRect(10, 10, width - 20, height - 20, 22, color);
  for (let i = 0; i < 6; i++) c.circle(width - 50 - (i % 3) * 45, 45 + Math.floor(i / 3) * (height - 90), 14 + (i % 3) * 5, lighten(color, 0.25 + i * 0.08));
  const scale = Math.max(2, Math.min(6, Math.floor((width - 200) / (title.length * 6))));
  return c.text(title, 40, Math.round(height / 2 - (7 * scale) / 2), scale, '#ffffff');
}

function ad(title, subtitle, color) {
  const c = banner(title, color, 560, 240);
  return c.text(subtitle, 42, 180, 2, lighten(color, 0.85));
}

module.exports = { icon, banner, ad, hex };
