'use strict';
// What the server processes tell each other: messages on named channels (every process gets
// each one, its sender too) and keys that are live while some process keeps them alive (an
// open push stream). In one process all of it stays in memory; with several, it goes through
// Redis (pub/sub and keys with a time to live).
const { EventEmitter } = require('node:events');
const Redis = require('ioredis');

const LIVE_TTL_S = 45;

function createLocalHub() {
  const bus = new EventEmitter();
  bus.setMaxListeners(0);
  const live = new Map(); // key -> count
  return {
    kind: 'memory',
    publish(channel, message) {
      bus.emit(channel, message);
    },
    subscribe(channel, handler) {
      bus.on(channel, handler);
    },
    async markLive(key) {
      live.set(key, (live.get(key) || 0) + 1);
    },
    async refreshLive() {},
    async markGone(key) {
      const n = (live.get(key) || 0) - 1;
      if (n > 0) live.set(key, n);
      else live.delete(key);
    },
    async anyLive(keys) {
      return keys.some((k) => live.has(k));
    },
    async close() {
      bus.removeAllListeners();
    },
  };
}

// url: redis://host:port. Keys and channels carry the prefix.
async function createRedisHub(url, { prefix = 'brenvia:', log = () => {} } = {}) {
  const options = { lazyConnect: true, maxRetriesPerRequest: 2, retryStrategy: (n) => Math.min(100 * n, 1000) };
  const pub = new Redis(url, options);
  const sub = new Redis(url, options);
  for (const [name, client] of [['publisher', pub], ['subscriber', sub]]) {
    client.on('error', (err) => log(`redis ${name}: ${err.message}`));
  }
  await pub.connect();
  await sub.connect();
  const handlers = new Map(); // channel -> [handler]
  sub.on('message', (channel, text) => {
    const list = handlers.get(channel.slice(prefix.length)) || [];
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    for (const h of list) h(message);
  });
  const local = new Map(); // key -> count of this process
  const liveKey = (key) => `${prefix}live:${key}`;
  const quietly = (promise) => promise.catch((err) => log(`redis: ${err.message}`));
  return {
    kind: 'redis',
    // The clients, for the Socket.IO adapter and emitter.
    pub,
    sub,
    publish(channel, message) {
      quietly(pub.publish(prefix + channel, JSON.stringify(message)));
    },
    subscribe(channel, handler) {
      if (!handlers.has(channel)) {
        handlers.set(channel, []);
        quietly(sub.subscribe(prefix + channel));
      }
      handlers.get(channel).push(handler);
    },
    async markLive(key) {
      local.set(key, (local.get(key) || 0) + 1);
      await quietly(pub.set(liveKey(key), '1', 'EX', LIVE_TTL_S));
    },
    // Keeps this process's live keys from expiring (called more often than their time to live).
    async refreshLive() {
      if (local.size === 0) return;
      const batch = pub.multi();
      for (const key of local.keys()) batch.set(liveKey(key), '1', 'EX', LIVE_TTL_S);
      await quietly(batch.exec());
    },
    async markGone(key) {
      const n = (local.get(key) || 0) - 1;
      if (n > 0) {
        local.set(key, n);
        return;
      }
      local.delete(key);
      await quietly(pub.del(liveKey(key)));
    },
    async anyLive(keys) {
      if (keys.length === 0) return false;
      if (keys.some((k) => local.has(k))) return true;
      const n = await pub.exists(...keys.map(liveKey));
      return n > 0;
    },
    async close() {
      pub.disconnect();
      sub.disconnect();
    },
  };
}

module.exports = { createLocalHub, createRedisHub };
