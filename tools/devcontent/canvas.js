'use strict';
// A small RGBA raster with anti-aliased shapes (3x3 samples per pixel) for the generated pictures.
const { glyph, GLYPH_WIDTH, GLYPH_HEIGHT } = require('./font');
const { encodePng } = require('./png');

const SAMPLES = [1 / 6, 3 / 6, 5 / 6];

function parseColor(c) {
  if (Array.isArray(c)) return c.length === 3 ? [...c, 255] : c;
  const m = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i.exec(c);
  if (!m) throw new Error(`bad colour ${c}`);
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255, m[2] ? parseInt(m[2], 16) : 255];
}

class Canvas {
  constructor(width, height, background = '#ffffff') {
    this.width = width;
    this.height = height;
    this.pixels = Buffer.alloc(width * height * 4);
    this.rect(0, 0, width, height, background);
  }

  blend(x, y, color, coverage) {
    if (x < 0 || y < 0 || x >= this.width || y >= this.height || coverage <= 0) return;
    const [r, g, b, a] = color;
    const alpha = (a / 255) * coverage;
    const i = (y * this.width + x) * 4;
    const p = this.pixels;
    const dstA = p[i + 3] / 255;
    const outA = alpha + dstA * (1 - alpha);
    if (outA <= 0) return;
    p[i] = Math.round((r * alpha + p[i] * dstA * (1 - alpha)) / outA);
    p[i + 1] = Math.round((g * alpha + p[i + 1] * dstA * (1 - alpha)) / outA);
    p[i + 2] = Math.round((b * alpha + p[i + 2] * dstA * (1 - alpha)) / outA);
    p[i + 3] = Math.round(outA * 255);
  }

  // Fills every pixel of the box by the share of its samples that lie inside the shape.
  shape(x0, y0, x1, y1, inside, color) {
    const c = parseColor(color);
    const xa = Math.max(0, Math.floor(x0));
    const ya = Math.max(0, Math.floor(y0));
    const xb = Math.min(this.width, Math.ceil(x1));
    const yb = Math.min(this.height, Math.ceil(y1));
    for (let y = ya; y < yb; y++) {
      for (let x = xa; x < xb; x++) {
        let hits = 0;
        for (const sy of SAMPLES) for (const sx of SAMPLES) if (inside(x + sx, y + sy)) hits += 1;
        this.blend(x, y, c, hits / 9);
      }
    }
    return this;
  }

  rect(x, y, w, h, color) {
    return this.shape(x, y, x + w, y + h, (px, py) => px >= x && px < x + w && py >= y && py < y + h, color);
  }

  roundRect(x, y, w, h, r, color) {
    const inside = (px, py) => {
      if (px < x || px >= x + w || py < y || py >= y + h) return false;
      const cx = Math.min(Math.max(px, x + r), x + w - r);
      const cy = Math.min(Math.max(py, y + r), y + h - r);
      return (px - cx) ** 2 + (py - cy) ** 2 <= r * r;
    };
    return this.shape(x, y, x + w, y + h, inside, color);
  }

  ellipse(cx, cy, rx, ry, color) {
    return this.shape(cx - rx, cy - ry, cx + rx, cy + ry, (px, py) => ((px - cx) / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1, color);
  }

  circle(cx, cy, r, color) {
    return this.ellipse(cx, cy, r, r, color);
  }

  ring(cx, cy, r, thickness, color) {
    const inner = r - thickness;
    return this.shape(cx - r, cy - r, cx + r, cy + r, (px, py) => {
      const d = (px - cx) ** 2 + (py - cy) ** 2;
      return d <= r * r && d >= inner * inner;
    }, color);
  }

  // Angles in degrees, clockwise from twelve o'clock.
  sector(cx, cy, r, from, to, color) {
    return this.shape(cx - r, cy - r, cx + r, cy + r, (px, py) => {
      const dx = px - cx;
      const dy = py - cy;
      if (dx * dx + dy * dy > r * r) return false;
      const angle = ((Math.atan2(dx, -dy) * 180) / Math.PI + 360) % 360;
      return angle >= from && angle < to;
    }, color);
  }

  polygon(points, color) {
    const xs = points.map((p) => p[0]);
    const ys = points.map((p) => p[1]);
    const inside = (px, py) => {
      let odd = false;
      for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
        const [xi, yi] = points[i];
        const [xj, yj] = points[j];
        if (yi > py !== yj > py && px < ((xj - xi) * (py - yi)) / (yj - yi) + xi) odd = !odd;
      }
      return odd;
    };
    return this.shape(Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys), inside, color);
  }

  line(x1, y1, x2, y2, width, color) {
    const len = Math.hypot(x2 - x1, y2 - y1) || 1;
    const nx = (-(y2 - y1) / len) * (width / 2);
    const ny = ((x2 - x1) / len) * (width / 2);
    return this.polygon([[x1 + nx, y1 + ny], [x2 + nx, y2 + ny], [x2 - nx, y2 - ny], [x1 - nx, y1 - ny]], color);
  }

  star(cx, cy, outer, inner, color) {
    const pts = [];
    for (let i = 0; i < 10; i++) {
      const r = i % 2 === 0 ? outer : inner;
      const a = (Math.PI / 5) * i;
      pts.push([cx + r * Math.sin(a), cy - r * Math.cos(a)]);
    }
    return this.polygon(pts, color);
  }

  regular(cx, cy, r, sides, color, rotation = 0) {
    const pts = [];
    for (let i = 0; i < sides; i++) {
      const a = rotation + (2 * Math.PI * i) / sides;
      pts.push([cx + r * Math.sin(a), cy - r * Math.cos(a)]);
    }
    return this.polygon(pts, color);
  }

  textWidth(text, scale) {
    return text.length * (GLYPH_WIDTH + 1) * scale - scale;
  }

  text(text, x, y, scale, color) {
    const c = parseColor(color);
    [...text].forEach((ch, n) => {
      const rows = glyph(ch);
      rows.forEach((row, gy) => {
        for (let gx = 0; gx < GLYPH_WIDTH; gx++) {
          if (row[gx] !== '1') continue;
          for (let dy = 0; dy < scale; dy++) {
            for (let dx = 0; dx < scale; dx++) this.blend(x + n * (GLYPH_WIDTH + 1) * scale + gx * scale + dx, y + gy * scale + dy, c, 1);
          }
        }
      });
    });
    return this;
  }

  textCentered(text, cx, cy, scale, color) {
    return this.text(text, Math.round(cx - this.textWidth(text, scale) / 2), Math.round(cy - (GLYPH_HEIGHT * scale) / 2), scale, color);
  }

  png() {
    return encodePng(this.width, this.height, this.pixels);
  }
}

module.exports = { Canvas };
