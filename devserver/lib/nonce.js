'use strict';
// Request nonces: every reply hands the user a fresh text; the next request proves it saw one of
// the last few by sending XXH32(text, seed) in decimal. The recent ones are kept in the store
// (and only there: any server process checks what another issued).
const crypto = require('node:crypto');
const xxhash = require('xxhash-wasm');

const DECIMAL_U32 = /^(0|[1-9][0-9]{0,9})$/;

async function createNonceBook({ seed, window = 8, store }) {
  const { h32 } = await xxhash();
  const hash = (text) => h32(text, seed >>> 0) >>> 0;

  return {
    hash,
    async issue(userId) {
      const nonce = crypto.randomBytes(8).toString('hex');
      await store.tx(async () => {
        await store.run('INSERT INTO nonces (player_id, nonce) VALUES (?, ?)', [userId, nonce]);
        await store.run(
          'DELETE FROM nonces WHERE player_id = ? AND id < (SELECT min(id) FROM (SELECT id FROM nonces WHERE player_id = ? ORDER BY id DESC LIMIT ?) AS recent)',
          [userId, userId, window],
        );
      });
      return nonce;
    },
    // body: the parsed JSON request body. True when it carries the hash of a recent nonce.
    async check(userId, body) {
      if (body === null || typeof body !== 'object' || Array.isArray(body)) return false;
      const value = body.nonce;
      if (typeof value !== 'string' || !DECIMAL_U32.test(value)) return false;
      const n = Number(value);
      if (n > 0xffffffff) return false;
      const rows = await store.all('SELECT nonce FROM nonces WHERE player_id = ? ORDER BY id DESC LIMIT ?', [userId, window]);
      return rows.some((row) => hash(row.nonce) === n);
    },
  };
}

module.exports = { createNonceBook };
