'use strict';
// Request nonces: every reply hands the user a fresh text; the next request proves it saw one of
// the last few by sending XXH32(text, seed) in decimal. The recent ones are kept in the store
// (and only there: any server process checks what another issued), a player's in one row,
// newest first.
const crypto = require('node:crypto');
const xxhash = require('xxhash-wasm');

const DECIMAL_U32 = /^(0|[1-9][0-9]{0,9})$/;
// A nonce is 8 random bytes in hex.
const NONCE_BYTES = 8;
const NONCE_CHARS = 2 * NONCE_BYTES;
// Random bytes are drawn a block at a time, each byte used once.
const RANDOM_BLOCK = 4096;

function createRandomHex(block = RANDOM_BLOCK) {
  let pool = Buffer.alloc(0);
  let at = 0;
  return (bytes) => {
    if (at + bytes > pool.length) {
      pool = crypto.randomBytes(Math.max(block, bytes));
      at = 0;
    }
    at += bytes;
    return pool.toString('hex', at - bytes, at);
  };
}

async function createNonceBook({ seed, window = 8, store }) {
  const { h32 } = await xxhash();
  const hash = (text) => h32(text, seed >>> 0) >>> 0;
  const randomHex = createRandomHex();

  return {
    hash,
    async issue(userId) {
      const nonce = randomHex(NONCE_BYTES);
      await store.run(
        `INSERT INTO player_nonces (player_id, recent) VALUES (?, ?)
         ON CONFLICT (player_id) DO UPDATE SET recent = substr(excluded.recent || player_nonces.recent, 1, ?)`,
        [userId, nonce, NONCE_CHARS * window],
      );
      return nonce;
    },
    // body: the parsed JSON request body. True when it carries the hash of a recent nonce.
    async check(userId, body) {
      if (body === null || typeof body !== 'object' || Array.isArray(body)) return false;
      const value = body.nonce;
      if (typeof value !== 'string' || !DECIMAL_U32.test(value)) return false;
      const n = Number(value);
      if (n > 0xffffffff) return false;
      const row = await store.get('SELECT recent FROM player_nonces WHERE player_id = ?', [userId]);
      if (!row || typeof row.recent !== 'string') return false;
      // A shorter window than the one that issued them checks only its newest.
      const end = Math.min(row.recent.length, NONCE_CHARS * window);
      for (let i = 0; i + NONCE_CHARS <= end; i += NONCE_CHARS) {
        if (hash(row.recent.slice(i, i + NONCE_CHARS)) === n) return true;
      }
      return false;
    },
  };
}

module.exports = { createNonceBook, createRandomHex };
