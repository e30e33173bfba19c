'use strict';
// Counters behind the server's limits, each keyed by a text (a player id, an address) and
// bounded in the keys it holds: the least recently used key goes when one more passes the cap.

const MAX_KEYS = 100000;

function touch(map, key, value, maxKeys) {
  map.delete(key);
  map.set(key, value);
  if (map.size > maxKeys) map.delete(map.keys().next().value);
}

// Failures counted in a fixed window: blocked(key) once `limit` failed within `windowMs`.
function createFailureWindow({ limit, windowMs, maxKeys = MAX_KEYS, now = Date.now }) {
  const entries = new Map(); // key -> { count, until }
  const live = (key) => {
    const e = entries.get(key);
    if (e && e.until <= now()) {
      entries.delete(key);
      return null;
    }
    return e || null;
  };
  return {
    blocked(key) {
      const e = live(key);
      return Boolean(e) && e.count >= limit;
    },
    // Whole seconds until the key's window ends, at least 1.
    retryAfter(key) {
      const e = live(key);
      return e ? Math.max(1, Math.ceil((e.until - now()) / 1000)) : 1;
    },
    fail(key) {
      const e = live(key) || { count: 0, until: now() + windowMs };
      e.count += 1;
      touch(entries, key, e, maxKeys);
    },
    clear: (key) => entries.delete(key),
  };
}

// Token buckets per key: take(key, n) is false once more than `rate` a second, beyond a burst of
// `burst`, has been asked for; a refused take spends nothing.
function createBuckets({ rate, burst, maxKeys = MAX_KEYS, now = Date.now }) {
  const buckets = new Map(); // key -> { tokens, at }
  return {
    take(key, n = 1) {
      const t = now();
      const b = buckets.get(key) || { tokens: burst, at: t };
      b.tokens = Math.min(burst, b.tokens + ((t - b.at) / 1000) * rate);
      b.at = t;
      const ok = b.tokens >= n;
      if (ok) b.tokens -= n;
      touch(buckets, key, b, maxKeys);
      return ok;
    },
  };
}

// Open connections per key: acquire(key) is false at the cap; release(key) gives one back.
function createGauge(cap) {
  const counts = new Map();
  return {
    acquire(key) {
      const n = counts.get(key) || 0;
      if (n >= cap) return false;
      counts.set(key, n + 1);
      return true;
    },
    release(key) {
      const n = (counts.get(key) || 0) - 1;
      if (n > 0) counts.set(key, n);
      else counts.delete(key);
    },
    count: (key) => counts.get(key) || 0,
  };
}

module.exports = { createFailureWindow, createBuckets, createGauge, touch, MAX_KEYS };
