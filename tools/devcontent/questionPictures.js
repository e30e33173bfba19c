'use strict';
// Question pictures (360 x 216), one drawing per picture name used by the question bank.
const { Canvas } = require('./canvas');

const W = 360;
const H = 216;
const BG = '#f4f6fa';
const INK = '#263238';
const SHADE = '#ff9800';
const PALE = '#ffffff';

const blank = () => new Canvas(W, H, BG);

function clock(hour, minute) {
  const c = blank();
  const cx = W / 2;
  const cy = H / 2;
  c.circle(cx, cy, 92, INK).circle(cx, cy, 86, PALE);
  for (let i = 0; i < 60; i++) {
    const a = (i * Math.PI) / 30;
    const major = i % 5 === 0;
    const r0 = major ? 70 : 78;
    c.line(cx + r0 * Math.sin(a), cy - r0 * Math.cos(a), cx + 82 * Math.sin(a), cy - 82 * Math.cos(a), major ? 4 : 1.5, INK);
  }
  const ha = ((hour % 12) + minute / 60) * (Math.PI / 6);
  const ma = minute * (Math.PI / 30);
  c.line(cx, cy, cx + 45 * Math.sin(ha), cy - 45 * Math.cos(ha), 8, INK);
  c.line(cx, cy, cx + 68 * Math.sin(ma), cy - 68 * Math.cos(ma), 4, '#d32f2f');
  return c.circle(cx, cy, 6, INK);
}

function dots(rows, cols) {
  const c = blank();
  const gap = 40;
  const x0 = W / 2 - ((cols - 1) * gap) / 2;
  const y0 = H / 2 - ((rows - 1) * gap) / 2;
  for (let r = 0; r < rows; r++) for (let k = 0; k < cols; k++) c.circle(x0 + k * gap, y0 + r * gap, 13, '#1e88e5');
  return c;
}

// A pie cut into n equal sectors with the first k shaded.
function pie(k, n, cx = W / 2, c = blank()) {
  const cy = H / 2;
  c.circle(cx, cy, 84, INK);
  c.circle(cx, cy, 81, PALE);
  c.sector(cx, cy, 81, 0, (360 * k) / n, SHADE);
  for (let i = 0; i < n; i++) {
    const a = (2 * Math.PI * i) / n;
    c.line(cx, cy, cx + 82 * Math.sin(a), cy - 82 * Math.cos(a), 3, INK);
  }
  return c;
}

// A bar cut into n equal parts with the first k shaded.
function bar(k, n) {
  const c = blank();
  const w = 300;
  const h = 80;
  const x0 = (W - w) / 2;
  const y0 = (H - h) / 2;
  c.rect(x0 - 3, y0 - 3, w + 6, h + 6, INK).rect(x0, y0, w, h, PALE);
  c.rect(x0, y0, (w * k) / n, h, SHADE);
  for (let i = 1; i < n; i++) c.rect(x0 + (w * i) / n - 1.5, y0, 3, h, INK);
  return c;
}

function horizontalFlag(colors) {
  const c = blank();
  const fw = 270;
  const fh = 180;
  const x0 = (W - fw) / 2;
  const y0 = (H - fh) / 2;
  c.rect(x0 - 2, y0 - 2, fw + 4, fh + 4, '#9e9e9e');
  colors.forEach((col, i) => c.rect(x0, y0 + (fh * i) / colors.length, fw, fh / colors.length, col));
  return { c, x0, y0, fw, fh };
}

function verticalFlag(colors) {
  const { c, x0, y0, fw, fh } = horizontalFlag(['#ffffff']);
  colors.forEach((col, i) => c.rect(x0 + (fw * i) / colors.length, y0, fw / colors.length, fh, col));
  return c;
}

function nordicFlag(field, cross) {
  const { c, x0, y0, fw, fh } = horizontalFlag([field]);
  c.rect(x0 + fw * 0.31, y0, fh * 0.2, fh, cross);
  c.rect(x0, y0 + fh * 0.4, fw, fh * 0.2, cross);
  return c;
}

function paintMix(left, right) {
  const c = blank();
  c.circle(100, H / 2, 62, left).circle(260, H / 2, 62, right);
  return c.rect(W / 2 - 18, H / 2 - 4, 36, 8, INK).rect(W / 2 - 4, H / 2 - 18, 8, 36, INK);
}

function medal(face, rim) {
  const c = blank();
  c.polygon([[150, 10], [180, 10], [200, 90], [170, 90]], '#1565c0');
  c.polygon([[210, 10], [180, 10], [160, 90], [190, 90]], '#d32f2f');
  c.circle(180, 140, 62, rim).circle(180, 140, 50, face);
  return c.star(180, 140, 30, 13, rim);
}

function card(color) {
  const c = blank();
  c.roundRect(140, 28, 88, 130, 8, '#00000033');
  return c.roundRect(134, 22, 88, 130, 8, color);
}

function shapeWord(draw) {
  const c = blank();
  draw(c);
  return c;
}

const PICTURES = {
  // Solar system
  ts_jupiter: () => {
    const c = new Canvas(W, H, '#0d1b2a');
    c.circle(W / 2, H / 2, 90, '#d7a86e');
    [-60, -25, 10, 45].forEach((dy, i) => c.rect(W / 2 - 90, H / 2 + dy, 180, 14, i % 2 ? '#b0733f' : '#c98d52'));
    c.shape(0, 0, W, H, (x, y) => ((x - W / 2) ** 2 + (y - H / 2) ** 2 > 90 * 90), '#0d1b2a');
    return c.ellipse(W / 2 + 35, H / 2 + 30, 22, 12, '#b23a1f');
  },
  ts_saturnus: () => {
    const c = new Canvas(W, H, '#0d1b2a');
    c.ellipse(W / 2, H / 2, 150, 34, '#d9c38c').ellipse(W / 2, H / 2, 118, 22, '#0d1b2a');
    c.circle(W / 2, H / 2, 62, '#e6cf8b');
    return c.shape(W / 2 - 150, H / 2, W / 2 + 150, H / 2 + 34, (x, y) => {
      const outer = ((x - W / 2) / 150) ** 2 + ((y - H / 2) / 34) ** 2 <= 1;
      const inner = ((x - W / 2) / 118) ** 2 + ((y - H / 2) / 22) ** 2 <= 1;
      return outer && !inner;
    }, '#d9c38c');
  },
  ts_urutan: () => {
    const c = new Canvas(W, H, '#0d1b2a');
    c.circle(-40, H / 2, 110, '#ffb300');
    [[110, 8, '#9e9e9e'], [160, 13, '#e0c27a'], [220, 14, '#2e7bd6'], [280, 10, '#c1440e']].forEach(([x, r, col]) => c.circle(x, H / 2, r, col));
    return c.ring(220, H / 2, 26, 4, '#ffffff');
  },
  ts_mars: () => new Canvas(W, H, '#0d1b2a').circle(W / 2, H / 2, 85, '#c1440e').circle(W / 2 - 25, H / 2 - 20, 16, '#a3360b').circle(W / 2 + 30, H / 2 + 25, 11, '#a3360b'),
  ts_bulan_purnama: () => new Canvas(W, H, '#0d1b2a').circle(W / 2, H / 2, 85, '#eceff1').circle(W / 2 - 25, H / 2 - 15, 14, '#cfd8dc').circle(W / 2 + 28, H / 2 + 22, 10, '#cfd8dc'),
  ts_sabit: () => {
    const c = new Canvas(W, H, '#0d1b2a');
    return c.shape(W / 2 - 85, H / 2 - 85, W / 2 + 85, H / 2 + 85, (x, y) => (x - W / 2) ** 2 + (y - H / 2) ** 2 <= 85 * 85 && (x - W / 2 + 45) ** 2 + (y - H / 2) ** 2 > 80 * 80, '#eceff1');
  },
  ts_gerhana: () => {
    const c = new Canvas(W, H, '#0d1b2a');
    c.circle(40, H / 2, 70, '#ffb300');
    c.circle(190, H / 2, 14, '#b0bec5');
    c.polygon([[190, H / 2 - 14], [310, H / 2 - 4], [310, H / 2 + 4], [190, H / 2 + 14]], '#00000088');
    return c.circle(310, H / 2, 36, '#2e7bd6');
  },
  // Colours and light
  wc_campur_merah_kuning: () => paintMix('#e53935', '#fdd835'),
  wc_campur_biru_kuning: () => paintMix('#1e88e5', '#fdd835'),
  wc_campur_merah_biru: () => paintMix('#e53935', '#1e88e5'),
  wc_primer: () => blank().circle(80, H / 2, 50, '#e53935').circle(180, H / 2, 50, '#fdd835').circle(280, H / 2, 50, '#1e88e5'),
  wc_pelangi: () => {
    const c = new Canvas(W, H, '#e3f2fd');
    const bands = ['#e53935', '#fb8c00', '#fdd835', '#43a047', '#1e88e5', '#3949ab', '#8e24aa'];
    bands.forEach((col, i) => c.shape(0, 0, W, H, (x, y) => y < 200 && (x - W / 2) ** 2 + (y - 200) ** 2 <= (170 - i * 14) ** 2, col));
    return c.shape(0, 0, W, H, (x, y) => y < 200 && (x - W / 2) ** 2 + (y - 200) ** 2 <= 72 ** 2, '#e3f2fd');
  },
  wc_prisma: () => {
    const c = new Canvas(W, H, '#263238');
    c.line(0, 120, 150, 110, 6, '#ffffff');
    c.polygon([[180, 30], [240, 170], [120, 170]], '#b3e5fc88');
    ['#e53935', '#fb8c00', '#fdd835', '#43a047', '#1e88e5', '#8e24aa'].forEach((col, i) => c.line(205, 115 + i * 4, W, 80 + i * 20, 5, col));
    return c;
  },
  wc_rgb: () => {
    return mixLight(new Canvas(W, H, '#101010'), [[155, 90, 0], [205, 90, 1], [180, 135, 2]]);
  },
  // Arithmetic
  ar_jam_0300: () => clock(3, 0),
  ar_jam_0630: () => clock(6, 30),
  ar_jam_0915: () => clock(9, 15),
  ar_jam_1200: () => clock(12, 0),
  ar_titik_12: () => dots(3, 4),
  ar_titik_3x5: () => dots(3, 5),
  // Geometry
  ge_segilima: () => blank().regular(W / 2, H / 2 + 6, 90, 5, '#1e88e5'),
  ge_segienam: () => blank().regular(W / 2, H / 2, 90, 6, '#43a047', Math.PI / 6),
  ge_segitiga: () => {
    const c = blank().polygon([[70, 190], [290, 190], [200, 30]], '#7e57c2');
    return c.sector(70, 190, 30, 59, 90, '#fdd835').sector(290, 190, 30, 270, 299, '#fdd835');
  },
  ge_persegi_panjang: () => {
    const c = blank().rect(60, 40, 240, 130, '#26a69a');
    return c.textCentered('8 cm', W / 2, 190, 3, INK).textCentered('5 cm', 330, 105, 2, INK);
  },
  ge_siku: () => {
    const c = blank();
    c.line(90, 180, 300, 180, 6, INK).line(90, 183, 90, 30, 6, INK);
    return c.rect(90, 150, 30, 30, '#ff980099');
  },
  ge_persegi_7: () => blank().rect(105, 23, 150, 150, '#ef5350').textCentered('7 cm', W / 2, 200, 2, INK),
  ge_persegi: () => blank().rect(105, 33, 150, 150, '#5c6bc0'),
  ge_kubus: () => {
    const c = blank();
    c.polygon([[110, 80], [220, 80], [220, 190], [110, 190]], '#42a5f5');
    c.polygon([[110, 80], [160, 30], [270, 30], [220, 80]], '#90caf9');
    return c.polygon([[220, 80], [270, 30], [270, 140], [220, 190]], '#1e88e5');
  },
  ge_lingkaran: () => {
    const c = blank().circle(W / 2, H / 2, 90, '#ffca28');
    c.line(W / 2, H / 2, W / 2 + 88, H / 2, 4, INK).circle(W / 2, H / 2, 6, INK);
    return c.textCentered('7 cm', W / 2 + 44, H / 2 - 18, 2, INK);
  },
  ge_segitiga_sama_sisi: () => {
    const c = blank().regular(W / 2, 125, 100, 3, '#ec407a');
    const r = 100;
    const pts = [0, 1, 2].map((i) => [W / 2 + r * Math.sin((2 * Math.PI * i) / 3), 125 - r * Math.cos((2 * Math.PI * i) / 3)]);
    for (let i = 0; i < 3; i++) {
      const [ax, ay] = pts[i];
      const [bx, by] = pts[(i + 1) % 3];
      const mx = (ax + bx) / 2;
      const my = (ay + by) / 2;
      const nx = (ay - by) / r / 1.732;
      const ny = (bx - ax) / r / 1.732;
      c.line(mx - nx * 10, my - ny * 10, mx + nx * 10, my + ny * 10, 4, PALE);
    }
    return c;
  },
  ge_tabung: () => {
    const c = blank();
    c.ellipse(W / 2, 175, 70, 22, '#8d6e63').rect(W / 2 - 70, 45, 140, 130, '#a1887f');
    return c.ellipse(W / 2, 45, 70, 22, '#d7ccc8');
  },
  // Fractions
  pe_setengah: () => pie(1, 2),
  pe_seperempat: () => pie(1, 4),
  pe_tigaperempat: () => pie(3, 4),
  pe_satupertiga: () => pie(1, 3),
  pe_duapertiga: () => bar(2, 3),
  pe_duaperlima: () => bar(2, 5),
  pe_limaperdelapan: () => bar(5, 8),
  pe_enamperdelapan: () => bar(6, 8),
  pe_tambah: () => pie(1, 4, 265, pie(1, 2, 95)),
  // Flags
  bd_indonesia: () => horizontalFlag(['#e70011', '#ffffff']).c,
  bd_polandia: () => horizontalFlag(['#ffffff', '#dc143c']).c,
  bd_jerman: () => horizontalFlag(['#000000', '#dd0000', '#ffce00']).c,
  bd_belanda: () => horizontalFlag(['#ae1c28', '#ffffff', '#21468b']).c,
  bd_austria: () => horizontalFlag(['#ed2939', '#ffffff', '#ed2939']).c,
  bd_ukraina: () => horizontalFlag(['#0057b7', '#ffd700']).c,
  bd_prancis: () => verticalFlag(['#002395', '#ffffff', '#ed2939']),
  bd_italia: () => verticalFlag(['#009246', '#ffffff', '#ce2b37']),
  bd_jepang: () => {
    const { c } = horizontalFlag(['#ffffff']);
    return c.circle(W / 2, H / 2, 54, '#bc002d');
  },
  bd_bangladesh: () => {
    const { c, x0, fw } = horizontalFlag(['#006a4e']);
    return c.circle(x0 + fw * 0.45, H / 2, 60, '#f42a41');
  },
  bd_swiss: () => {
    const c = blank();
    c.rect(90, 18, 180, 180, '#da291c');
    return c.rect(165, 48, 30, 120, '#ffffff').rect(120, 93, 120, 30, '#ffffff');
  },
  bd_swedia: () => nordicFlag('#006aa7', '#fecc00'),
  // English words
  bi_red: () => blank().roundRect(110, 38, 140, 140, 12, '#e53935'),
  bi_green: () => blank().roundRect(110, 38, 140, 140, 12, '#43a047'),
  bi_blue: () => blank().roundRect(110, 38, 140, 140, 12, '#1e88e5'),
  bi_circle: () => shapeWord((c) => c.circle(W / 2, H / 2, 80, '#8e24aa')),
  bi_triangle: () => shapeWord((c) => c.polygon([[W / 2, 25], [W / 2 + 95, 190], [W / 2 - 95, 190]], '#00897b')),
  bi_star: () => shapeWord((c) => c.star(W / 2, H / 2 + 8, 95, 40, '#fdd835')),
  // Sports
  sb_kartu_merah: () => card('#e53935'),
  sb_kartu_kuning: () => card('#fdd835'),
  sb_lapangan: () => {
    const c = new Canvas(W, H, '#2e7d32');
    c.rect(20, 20, 320, 176, '#43a047');
    c.rect(20, 20, 320, 3, PALE).rect(20, 193, 320, 3, PALE).rect(20, 20, 3, 176, PALE).rect(337, 20, 3, 176, PALE);
    c.rect(178.5, 20, 3, 176, PALE).ring(W / 2, H / 2, 32, 3, PALE);
    c.rect(20, 68, 45, 3, PALE).rect(20, 145, 45, 3, PALE).rect(62, 68, 3, 80, PALE);
    c.rect(295, 68, 45, 3, PALE).rect(295, 145, 45, 3, PALE).rect(295, 68, 3, 80, PALE);
    return c.rect(8, 88, 12, 40, '#eeeeee').rect(340, 88, 12, 40, '#eeeeee');
  },
  bt_kok: () => {
    const c = blank();
    c.polygon([[150, 40], [210, 40], [200, 140], [160, 140]], '#fafafa');
    for (let i = 0; i < 5; i++) c.line(150 + i * 15, 40, 162 + i * 9, 140, 2, '#b0bec5');
    c.rect(150, 60, 60, 4, '#b0bec5');
    return c.ellipse(180, 155, 26, 22, '#fff3e0').ring(180, 155, 26, 3, '#ffb74d');
  },
  ol_cincin: () => {
    const c = blank();
    [[100, 90, '#0081c8'], [180, 90, '#000000'], [260, 90, '#ee334e'], [140, 130, '#fcb131'], [220, 130, '#00a651']].forEach(([x, y, col]) => c.ring(x, y, 38, 7, col));
    return c;
  },
  ol_medali_emas: () => medal('#ffd54f', '#c9a227'),
  ol_medali_perunggu: () => medal('#d7955b', '#8d5524'),
};

// Additive mixing of three light spots (red, green, blue channels).
function mixLight(c, spots) {
  const r = 62;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const rgb = [16, 16, 16];
      for (const [sx, sy, ch] of spots) if ((x + 0.5 - sx) ** 2 + (y + 0.5 - sy) ** 2 <= r * r) rgb[ch] = 255;
      c.blend(x, y, [...rgb, 255], 1);
    }
  }
  return c;
}

module.exports = { PICTURES, W, H };
