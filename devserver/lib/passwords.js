'use strict';
// Login secrets: scrypt hashes in the store, and the seed file of the development players'
// passwords that ./run.sh, the tests and the desktop program's development login read.
//
// A hash is "scrypt$N$r$p$salt$key" (salt and key in base64url), so each one keeps the cost it
// was made with. The seed file is {"passwords": {"<player id>": "<password>", ...}}; a missing
// one is written with a random password for each player named, readable by its owner only.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { promisify } = require('node:util');

const scrypt = promisify(crypto.scrypt);
const KEY_BYTES = 32;
const R = 8;
const P = 1;
const MAX_PASSWORD = 256;
const HASH = /^scrypt\$([0-9]{1,8})\$([0-9]{1,2})\$([0-9]{1,2})\$([A-Za-z0-9_-]{16,64})\$([A-Za-z0-9_-]{43})$/;

const scryptOf = (password, salt, n, r, p) => scrypt(password, salt, KEY_BYTES, { N: n, r, p, maxmem: 256 * n * r });

async function hashPassword(password, cost) {
  const salt = crypto.randomBytes(16);
  const key = await scryptOf(password, salt, cost, R, P);
  return `scrypt$${cost}$${R}$${P}$${salt.toString('base64url')}$${key.toString('base64url')}`;
}

// True when the password is the one the hash was made of; false for a malformed hash.
async function verifyPassword(password, stored) {
  const m = typeof stored === 'string' ? HASH.exec(stored) : null;
  if (!m || typeof password !== 'string') return false;
  try {
    const key = await scryptOf(password, Buffer.from(m[4], 'base64url'), Number(m[1]), Number(m[2]), Number(m[3]));
    return crypto.timingSafeEqual(key, Buffer.from(m[5], 'base64url'));
  } catch {
    return false;
  }
}

const validPassword = (value) => typeof value === 'string' && value.length >= 1 && value.length <= MAX_PASSWORD;

// Reads the seed file, or writes a new one for `playerIds`; returns { text, passwords: Map }.
function readSeedFile(file, playerIds) {
  const where = `password seed file ${file}`;
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code !== 'ENOENT') throw new Error(`${where}: ${err.message}`);
    const passwords = {};
    for (const id of playerIds) passwords[id] = crypto.randomBytes(12).toString('base64url');
    text = `${JSON.stringify({ passwords }, null, 2)}\n`;
    // Written whole under another name, then linked: a reader never sees half of it, and when
    // another server wrote it meanwhile, that one holds.
    const part = `${file}.${process.pid}.part`;
    try {
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(part, text, { mode: 0o600 });
      fs.linkSync(part, file);
    } catch (e) {
      if (e.code !== 'EEXIST') throw new Error(`${where}: ${e.message}`);
      text = fs.readFileSync(file, 'utf8');
    } finally {
      fs.rmSync(part, { force: true });
    }
  }
  let raw;
  try {
    raw = JSON.parse(text);
  } catch {
    throw new Error(`${where}: not JSON`);
  }
  const list = raw !== null && typeof raw === 'object' ? raw.passwords : null;
  if (list === null || typeof list !== 'object' || Array.isArray(list)) throw new Error(`${where}: needs {"passwords": {"<player id>": "<password>"}}`);
  const passwords = new Map();
  for (const [id, password] of Object.entries(list)) {
    if (!validPassword(password)) throw new Error(`${where}: the password of ${id.slice(0, 64)} must be a text of 1 to ${MAX_PASSWORD} characters`);
    passwords.set(id, password);
  }
  return { text, passwords };
}

module.exports = { hashPassword, verifyPassword, readSeedFile, validPassword };
