'use strict';
// Content server: pictures from the committed content folder, only names found there at start,
// and the small pages that banner and ad links open.
const fs = require('node:fs');
const path = require('node:path');
const express = require('express');

const FOLDERS = ['gambar_soal', 'icon_topic', 'iklan', 'fb'];
const FILE_NAME = /^[a-z0-9_]+\.(png|jpg)$/;
const PAGE = /^[a-z0-9_]{1,40}$/;

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function createContent({ dir, catalogue, site }) {
  const files = new Map();
  for (const folder of FOLDERS) {
    const full = path.join(dir, folder);
    const names = fs.existsSync(full) ? fs.readdirSync(full).filter((n) => FILE_NAME.test(n)) : [];
    files.set(folder, new Set(names));
  }
  const missing = [];
  for (const img of catalogue.images) if (!files.get('gambar_soal').has(img)) missing.push(`gambar_soal/${img}`);
  for (const t of catalogue.topics) {
    for (const icon of [t.icon, t.banner, ...t.subtopics.map((s) => s.icon)]) {
      if (!files.get('icon_topic').has(icon)) missing.push(`icon_topic/${icon}`);
    }
  }
  if (!files.get('icon_topic').has(site.promo.banner)) missing.push(`icon_topic/${site.promo.banner}`);
  for (const ad of site.ads) if (!files.get('iklan').has(ad.img)) missing.push(`iklan/${ad.img}`);
  if (missing.length > 0) throw new Error(`content missing: ${[...new Set(missing)].join(', ')}`);

  const router = express.Router();
  router.get('/brenvia/:folder/:name', (req, res) => {
    const { folder, name } = req.params;
    const set = files.get(folder);
    if (!set || !set.has(name)) {
      res.status(404).json({ error: 'no such picture' });
      return;
    }
    res.set('Cache-Control', 'public, max-age=3600');
    res.sendFile(path.join(dir, folder, name), { dotfiles: 'deny' });
  });
  router.get('/promo/:page', (req, res) => {
    const { page } = req.params;
    const info = PAGE.test(page) && Object.prototype.hasOwnProperty.call(site.pages, page) ? site.pages[page] : null;
    if (!info) {
      res.status(404).json({ error: 'no such page' });
      return;
    }
    res.type('html').send(
      `<!doctype html><meta charset="utf-8"><title>${escapeHtml(info.title)}</title>` +
        `<h1>${escapeHtml(info.title)}</h1><p>${escapeHtml(info.text)}</p>`,
    );
  });
  return { router, files };
}

module.exports = { createContent };
