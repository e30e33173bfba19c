'use strict';
// Regenerates every picture the development server serves:
//   node tools/devcontent/generate.js           write devserver/content/
//   node tools/devcontent/generate.js --check   exit 1 when the committed files differ
const fs = require('node:fs');
const path = require('node:path');
const { PICTURES } = require('./questionPictures');
const { icon, banner, ad, hex } = require('./menuPictures');
const { profile, cover } = require('./peoplePictures');

const ROOT = path.join(__dirname, '..', '..');
const DATA = path.join(ROOT, 'devserver', 'data');
const CONTENT = path.join(ROOT, 'devserver', 'content');
const FOLDERS = ['gambar_soal', 'icon_topic', 'iklan', 'fb'];

const AD_COLORS = ['33,150,243', '233,30,99', '255,152,0', '76,175,80'];
const AD_TEXT = [
  ['TANTANG TEMANMU', 'AJAK MAIN SEKARANG!'],
  ['NAIK PANGKAT', 'DARI PEMULA KE MAHAGURU'],
  ['RONDE TERAKHIR', '2X BONUS POIN'],
  ['TOPIK BARU', 'BENDERA - PECAHAN - OLIMPIADE'],
];

const slugOf = (file, prefix) => file.slice(prefix.length, -'.png'.length);

// Returns a map from a path under devserver/content/ to the PNG bytes.
function generateAll() {
  const bank = JSON.parse(fs.readFileSync(path.join(DATA, 'questions.json'), 'utf8'));
  const site = JSON.parse(fs.readFileSync(path.join(DATA, 'site.json'), 'utf8'));
  const people = JSON.parse(fs.readFileSync(path.join(DATA, 'graph-users.json'), 'utf8'));
  const out = new Map();

  const used = new Set();
  for (const t of bank.topics) for (const s of t.subtopics) for (const q of s.questions) if (q.img) used.add(q.img);
  for (const img of used) {
    const draw = PICTURES[img.replace(/\.png$/, '')];
    if (!draw) throw new Error(`no drawing for question picture ${img}`);
    out.set(`gambar_soal/${img}`, draw().png());
  }
  const unused = Object.keys(PICTURES).filter((k) => !used.has(`${k}.png`));
  if (unused.length > 0) throw new Error(`drawings no question uses: ${unused.join(', ')}`);

  for (const t of bank.topics) {
    const color = hex(t.bgPanelColor);
    out.set(`icon_topic/${t.icon}`, icon(slugOf(t.icon, 'topik_'), color).png());
    out.set(`icon_topic/${t.banner}`, banner(t.name.toUpperCase(), color).png());
    for (const s of t.subtopics) out.set(`icon_topic/${s.icon}`, icon(slugOf(s.icon, 'sub_'), color).png());
  }
  out.set(`icon_topic/${site.promo.banner}`, banner('BRENVIA SAINS', hex('255,152,0'), 560, 200).png());
  site.ads.forEach((a, i) => {
    const [title, subtitle] = AD_TEXT[i % AD_TEXT.length];
    out.set(`iklan/${a.img}`, ad(title, subtitle, hex(AD_COLORS[i % AD_COLORS.length])).png());
  });
  for (let n = 1; n <= people.pictures.profiles; n++) out.set(`fb/fb_profile_${String(n).padStart(2, '0')}.png`, profile(n).png());
  for (let n = 1; n <= people.pictures.covers; n++) out.set(`fb/fb_cover_${String(n).padStart(2, '0')}.png`, cover(n).png());
  return out;
}

// Paths that differ between the generated set and the files in dir (missing, changed or extra).
function differences(files, dir = CONTENT) {
  const diff = [];
  for (const [rel, bytes] of files) {
    const full = path.join(dir, rel);
    if (!fs.existsSync(full) || !fs.readFileSync(full).equals(bytes)) diff.push(rel);
  }
  for (const folder of FOLDERS) {
    const full = path.join(dir, folder);
    if (!fs.existsSync(full)) continue;
    for (const name of fs.readdirSync(full)) if (!files.has(`${folder}/${name}`)) diff.push(`${folder}/${name}`);
  }
  return diff;
}

function write(files, dir = CONTENT) {
  for (const folder of FOLDERS) {
    const full = path.join(dir, folder);
    fs.mkdirSync(full, { recursive: true });
    for (const name of fs.readdirSync(full)) if (!files.has(`${folder}/${name}`)) fs.unlinkSync(path.join(full, name));
  }
  for (const [rel, bytes] of files) fs.writeFileSync(path.join(dir, rel), bytes);
}

if (require.main === module) {
  const files = generateAll();
  if (process.argv.includes('--check')) {
    const diff = differences(files);
    if (diff.length > 0) {
      process.stderr.write(`content differs from the generator: ${diff.join(', ')}\n`);
      process.exit(1);
    }
    process.stdout.write(`content matches (${files.size} files)\n`);
  } else {
    write(files);
    const bytes = [...files.values()].reduce((n, b) => n + b.length, 0);
    process.stdout.write(`wrote ${files.size} files, ${Math.round(bytes / 1024)} KiB, to devserver/content/\n`);
  }
}

module.exports = { generateAll, differences };
