'use strict';
// Request nonces: every reply hands the user a fresh text; the next request proves it saw one of
// the last few by sending XXH32(text, seed) in decimal. The recent ones are kept in the store.
const crypto = require('node:crypto');
const xxhash = require('xxhash-wasm');

const DECIMAL_U32 = /^(0|[1-9][0-9]{0,9})$/;

async function createNonceBook({ seed, window = 8, store }) {
  const { h32 } = await xxhash();
  const db = store.db;
  const insert = db.prepare('INSERT INTO nonces (player_id, seq, nonce) VALUES (?, ?, ?)');
  const prune = db.prepare('DELETE FROM nonces WHERE player_id = ? AND seq <= ?');
  const recent = new Map(); // user -> { seq, list: [{ nonce, hash }] }
  for (const row of db.prepare('SELECT * FROM nonces ORDER BY player_id, seq').all()) {
    const entry = recent.get(row.player_id) || { seq: 0, list: [] };
    entry.seq = row.seq;
    entry.list.push(row.nonce);
    recent.set(row.player_id, entry);
  }
  for (const entry of recent.values()) entry.list = entry.list.slice(-window);

  return {
    hash(text) {
      return h32(text, seed >>> 0) >>> 0;
    },
    issue(userId) {
      const nonce = crypto.randomBytes(8).toString('hex');
      const entry = recent.get(userId) || { seq: 0, list: [] };
      entry.seq += 1;
      entry.list.push(nonce);
      while (entry.list.length > window) entry.list.shift();
      recent.set(userId, entry);
      store.tx(() => {
        insert.run(userId, entry.seq, nonce);
        prune.run(userId, entry.seq - window);
      });
      return nonce;
    },
    // body: the parsed JSON request body. True when it carries the hash of a recent nonce.
    check(userId, body) {
      if (body === null || typeof body !== 'object' || Array.isArray(body)) return false;
      const value = body.nonce;
      if (typeof value !== 'string' || !DECIMAL_U32.test(value)) return false;
      const n = Number(value);
      if (n > 0xffffffff) return false;
      const entry = recent.get(userId);
      return Boolean(entry) && entry.list.some((nonce) => this.hash(nonce) === n);
    },
  };
}

module.exports = { createNonceBook };
