'use strict';
// Request nonces: every reply hands the user a fresh text; the next request proves it saw one of
// the last few by sending XXH32(text, seed) in decimal.
const crypto = require('node:crypto');
const xxhash = require('xxhash-wasm');

const DECIMAL_U32 = /^(0|[1-9][0-9]{0,9})$/;

async function createNonceBook({ seed, window = 8, issued = {} }) {
  const { h32 } = await xxhash();
  const recent = new Map(Object.entries(issued).map(([user, list]) => [user, list.slice(-window)]));

  return {
    hash(text) {
      return h32(text, seed >>> 0) >>> 0;
    },
    issue(userId) {
      const nonce = crypto.randomBytes(8).toString('hex');
      const list = recent.get(userId) || [];
      list.push(nonce);
      while (list.length > window) list.shift();
      recent.set(userId, list);
      return nonce;
    },
    // body: the parsed JSON request body. True when it carries the hash of a recent nonce.
    check(userId, body) {
      if (body === null || typeof body !== 'object' || Array.isArray(body)) return false;
      const value = body.nonce;
      if (typeof value !== 'string' || !DECIMAL_U32.test(value)) return false;
      const n = Number(value);
      if (n > 0xffffffff) return false;
      const list = recent.get(userId) || [];
      return list.some((nonce) => this.hash(nonce) === n);
    },
    snapshot() {
      return Object.fromEntries(recent);
    },
  };
}

module.exports = { createNonceBook };
