'use strict';
// What the server processes tell each other: messages on named channels (every process gets
// each one, its sender too) and keys that are live while some process keeps them alive (an
// open push stream), caps on connections that every process counts against (a player's
// sockets or push streams), and limits that every process counts into (failed logins and nonce
// checks, new games, a player's realtime events). In one process all of it stays in memory; with
// several, it goes through Redis (pub/sub, keys, hashes and sorted sets with a time to live).
const crypto = require('node:crypto');
const { EventEmitter } = require('node:events');
const Redis = require('ioredis');
const { createGauge, createFailureWindow, createBuckets, touch, MAX_KEYS } = require('./limits');
const { DEFAULTS } = require('./config');

const LIVE_TTL_S = 45;
// A shared token bucket is taken from in blocks of this part of its burst.
const BLOCKS_A_BURST = 50;
// The longest wait between two attempts to reach Redis again.
const RETRY_MAX_MS = 1000;

// A hold on a shared cap: a member of the key's sorted set, scored by when it expires unless its
// process renews it (so the holds of a process that died go by themselves).
const ACQUIRE = `
redis.call('ZREMRANGEBYSCORE', KEYS[1], '-inf', ARGV[1])
if redis.call('ZCARD', KEYS[1]) >= tonumber(ARGV[3]) then return 0 end
redis.call('ZADD', KEYS[1], ARGV[2], ARGV[4])
redis.call('PEXPIRE', KEYS[1], ARGV[5])
return 1
`;

// A failure counted in a fixed window: the key's count, the window starting with its first.
const FAIL = `
local n = redis.call('INCR', KEYS[1])
if n == 1 then redis.call('PEXPIRE', KEYS[1], ARGV[1]) end
return n
`;

// A token bucket (as limits.createBuckets): 1 when n tokens were there and are spent, else 0.
// ARGV: now (ms), rate a second, burst, n, time to live (ms).
const TAKE = `
local t = tonumber(ARGV[1])
local rate = tonumber(ARGV[2])
local burst = tonumber(ARGV[3])
local n = tonumber(ARGV[4])
local b = redis.call('HMGET', KEYS[1], 'tokens', 'at')
local tokens = tonumber(b[1]) or burst
local at = tonumber(b[2]) or t
tokens = math.min(burst, tokens + math.max(0, t - at) / 1000 * rate)
local ok = 0
if tokens >= n then
  tokens = tokens - n
  ok = 1
end
redis.call('HSET', KEYS[1], 'tokens', tostring(tokens), 'at', tostring(t))
redis.call('PEXPIRE', KEYS[1], ARGV[5])
return ok
`;

// The Socket.IO adapter and emitter publish without waiting for the answer: while Redis is away
// the client gives up on a publish, and the rejection nobody handles would end the process. A
// message lost so comes again from the outboxes (realtime.replayHeld).
function quietPublisher(client, log) {
  const publish = client.publish.bind(client);
  client.publish = (...args) => {
    const sent = publish(...args);
    sent.catch((err) => log(`redis: a message was not published: ${err.message}`));
    return sent;
  };
  return client;
}

// One Redis subscriber shared by the Socket.IO adapters of many namespaces (one a game), each of
// which subscribes to its own pattern and channels: a message goes to the adapter that asked for
// its pattern or channel only, not to every adapter's listener on the client. client() is a
// subscriber for one adapter (the calls an adapter makes of it).
function routeSubscriber(sub) {
  const patterns = new Map(); // pattern -> Set of handlers(pattern, channel, message)
  const channels = new Map(); // channel -> Set of handlers(channel, message)
  sub.on('pmessageBuffer', (pattern, channel, message) => {
    for (const h of patterns.get(pattern.toString()) || []) h(pattern, channel, message);
  });
  sub.on('messageBuffer', (channel, message) => {
    for (const h of channels.get(channel.toString()) || []) h(channel, message);
  });
  const add = (table, name, handler, first) => {
    if (!table.has(name)) {
      table.set(name, new Set());
      first(name);
    }
    table.get(name).add(handler);
  };
  const remove = (table, name, handler, last) => {
    const set = table.get(name);
    if (!set || !set.delete(handler) || set.size > 0) return;
    table.delete(name);
    last(name);
  };
  const quiet = (promise) => promise.catch(() => {});
  const each = (names) => (Array.isArray(names) ? names : [names]);
  return {
    client() {
      const listeners = { pmessageBuffer: new Set(), messageBuffer: new Set() };
      const onPattern = (...args) => listeners.pmessageBuffer.forEach((f) => f(...args));
      const onChannel = (...args) => listeners.messageBuffer.forEach((f) => f(...args));
      return {
        psubscribe: (pattern) => add(patterns, pattern, onPattern, (p) => quiet(sub.psubscribe(p))),
        punsubscribe: (pattern) => remove(patterns, pattern, onPattern, (p) => quiet(sub.punsubscribe(p))),
        subscribe: (names) => each(names).forEach((c) => add(channels, c, onChannel, (name) => quiet(sub.subscribe(name)))),
        unsubscribe: (names) => each(names).forEach((c) => remove(channels, c, onChannel, (name) => quiet(sub.unsubscribe(name)))),
        on(event, fn) {
          if (listeners[event]) listeners[event].add(fn);
          return this;
        },
        off(event, fn) {
          if (listeners[event]) listeners[event].delete(fn);
          return this;
        },
      };
    },
    // Patterns and channels subscribed to (for tests).
    size: () => ({ patterns: patterns.size, channels: channels.size }),
  };
}

// Messages whose publish failed, in the order they were published (by seq), bounded by count and
// bytes: beyond either the oldest go, and are counted.
function createHeldMessages({ cap, capBytes }) {
  const list = []; // {seq, channel, text, bytes}
  let bytes = 0;
  let dropped = 0;
  return {
    get size() {
      return list.length;
    },
    get bytes() {
      return bytes;
    },
    // Dropped since the start.
    get dropped() {
      return dropped;
    },
    first: () => list[0],
    add(seq, channel, text) {
      const entry = { seq, channel, text, bytes: Buffer.byteLength(channel) + Buffer.byteLength(text) };
      let at = list.length;
      while (at > 0 && list[at - 1].seq > seq) at--;
      list.splice(at, 0, entry);
      bytes += entry.bytes;
      while (list.length > cap || (bytes > capBytes && list.length > 0)) {
        bytes -= list.shift().bytes;
        dropped++;
      }
    },
    remove(entry) {
      const at = list.indexOf(entry);
      if (at < 0) return;
      list.splice(at, 1);
      bytes -= entry.bytes;
    },
  };
}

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
    // A cap on what all processes hold per key: acquire(key) gives a release function, or null
    // at the cap.
    sharedGauge(name, cap) {
      const gauge = createGauge(cap);
      return {
        async acquire(key) {
          if (!gauge.acquire(key)) return null;
          let held = true;
          return () => {
            if (held) gauge.release(key);
            held = false;
          };
        },
      };
    },
    // Failures counted over all processes in a fixed window (as limits.createFailureWindow, with
    // promises).
    sharedWindow(name, { limit, windowMs, now = Date.now }) {
      const window = createFailureWindow({ limit, windowMs, now });
      return {
        blocked: async (key) => window.blocked(key),
        retryAfter: async (key) => window.retryAfter(key),
        fail: async (key) => window.fail(key),
        clear: async (key) => window.clear(key),
      };
    },
    // Token buckets over all processes (as limits.createBuckets, with promises).
    sharedBuckets(name, { rate, burst, now = Date.now }) {
      const buckets = createBuckets({ rate, burst, now });
      return { take: async (key, n = 1) => buckets.take(key, n) };
    },
    async close() {
      bus.removeAllListeners();
    },
  };
}

// url: redis://host:port. Keys and channels carry the prefix. A message whose publish fails while
// Redis is away is held (at most heldCap messages and heldBytes bytes) and published again, in
// order, once the publisher is back and the other processes have had time to subscribe again.
async function createRedisHub(url, { prefix = 'brenvia:', log = () => {}, heldCap = DEFAULTS.hubHeldCap, heldBytes = DEFAULTS.hubHeldBytes } = {}) {
  const options = { lazyConnect: true, maxRetriesPerRequest: 2, retryStrategy: (n) => Math.min(100 * n, RETRY_MAX_MS) };
  const pub = new Redis(url, options);
  const sub = new Redis(url, options);
  for (const [name, client] of [['publisher', pub], ['subscriber', sub]]) {
    client.on('error', (err) => log(`redis ${name}: ${err.message}`));
  }
  const send = pub.publish.bind(pub);
  quietPublisher(pub, log);
  const held = createHeldMessages({ cap: heldCap, capBytes: heldBytes });
  let seq = 0;
  let flushing = false;
  let droppedBefore = 0;
  const hold = (n, channel, text, why) => {
    if (held.size === 0) log(`redis: a message was not published (${why}); messages between processes wait until Redis is back`);
    held.add(n, channel, text);
  };
  // Published again one by one, each removed once Redis took it; a failure stops the round
  // until the publisher is ready again.
  const flush = async () => {
    if (flushing || held.size === 0) return;
    flushing = true;
    try {
      await new Promise((resolve) => setTimeout(resolve, RETRY_MAX_MS + 250).unref());
      while (held.size > 0 && pub.status === 'ready') {
        const entry = held.first();
        try {
          await send(prefix + entry.channel, entry.text);
        } catch {
          break;
        }
        held.remove(entry);
      }
    } finally {
      flushing = false;
    }
    if (held.dropped > droppedBefore) {
      log(`redis: ${held.dropped - droppedBefore} messages waiting for Redis were dropped, the oldest first (at most ${heldCap} messages, ${heldBytes} bytes wait)`);
      droppedBefore = held.dropped;
    }
    if (held.size > 0 && pub.status === 'ready') flush();
  };
  pub.on('ready', flush);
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
  const holds = new Map(); // sorted set -> Set of this process's members in it
  const me = crypto.randomBytes(6).toString('hex');
  let holdCount = 0;
  const liveKey = (key) => `${prefix}live:${key}`;
  const quietly = (promise) => promise.catch((err) => log(`redis: ${err.message}`));
  // Keeps this process's live keys from expiring (called more often than their time to live).
  const refreshLive = async () => {
    if (local.size === 0 && holds.size === 0) return;
    const batch = pub.multi();
    for (const key of local.keys()) batch.set(liveKey(key), '1', 'EX', LIVE_TTL_S);
    const until = Date.now() + LIVE_TTL_S * 1000;
    for (const [set, members] of holds) {
      for (const member of members) batch.zadd(set, 'XX', until, member);
      batch.pexpire(set, LIVE_TTL_S * 1000);
    }
    await quietly(batch.exec());
  };
  // Redis may come back empty: this process's live keys are written again at once.
  pub.on('ready', refreshLive);
  return {
    kind: 'redis',
    // The clients, for the Socket.IO adapter and emitter.
    pub,
    sub,
    publish(channel, message) {
      const text = JSON.stringify(message);
      const n = ++seq;
      if (held.size > 0 || pub.status !== 'ready') {
        hold(n, channel, text, `Redis is ${pub.status}`);
        return;
      }
      send(prefix + channel, text).catch((err) => {
        hold(n, channel, text, err.message);
        if (pub.status === 'ready') flush();
      });
    },
    // What waits for Redis to be published, and how many were dropped since the start.
    heldMessages: () => ({ messages: held.size, bytes: held.bytes, dropped: held.dropped }),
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
    refreshLive,
    // The cap holds over all processes; this process's own count stays bounded by it too, so
    // that while Redis is away (a hold it cannot check is let through) one process keeps it.
    sharedGauge(name, cap) {
      const mine = createGauge(cap);
      return {
        async acquire(key) {
          if (!mine.acquire(key)) return null;
          const set = `${prefix}gauge:${name}:${key}`;
          const member = `${me}:${++holdCount}`;
          let ok = 1;
          try {
            ok = await pub.eval(ACQUIRE, 1, set, Date.now(), Date.now() + LIVE_TTL_S * 1000, cap, member, LIVE_TTL_S * 1000);
          } catch (err) {
            log(`redis: ${err.message}; the cap of ${name} is this process's alone`);
          }
          if (!ok) {
            mine.release(key);
            return null;
          }
          if (!holds.has(set)) holds.set(set, new Set());
          holds.get(set).add(member);
          let held = true;
          return () => {
            if (!held) return;
            held = false;
            mine.release(key);
            const members = holds.get(set);
            members.delete(member);
            if (members.size === 0) holds.delete(set);
            quietly(pub.zrem(set, member));
          };
        },
      };
    },
    // While Redis is away each process counts alone, so that one process still keeps the limit.
    sharedWindow(name, { limit, windowMs, now = Date.now }) {
      const mine = createFailureWindow({ limit, windowMs, now });
      const key = (k) => `${prefix}window:${name}:${k}`;
      const shared = async (fn, fallback) => {
        try {
          return await fn();
        } catch (err) {
          log(`redis: ${err.message}; the limit of ${name} is this process's alone`);
          return fallback;
        }
      };
      return {
        async blocked(k) {
          if (mine.blocked(k)) return true;
          return shared(async () => Number(await pub.get(key(k))) >= limit, false);
        },
        async retryAfter(k) {
          const ms = await shared(() => pub.pttl(key(k)), 0);
          return Math.max(mine.retryAfter(k), Math.ceil(ms / 1000));
        },
        async fail(k) {
          mine.fail(k);
          await shared(() => pub.eval(FAIL, 1, key(k), windowMs), 0);
        },
        async clear(k) {
          mine.clear(k);
          await shared(() => pub.del(key(k)), 0);
        },
      };
    },
    // Tokens are taken from the shared bucket a block at a time (one take of a key in flight) and
    // spent here. Every token spent was taken from it, so over any time the processes together let
    // through at most what the one bucket would, plus what each process still held of a block at
    // the start (fewer than `block` tokens a key); a refused take spends nothing.
    sharedBuckets(name, { rate, burst, now = Date.now }) {
      const mine = createBuckets({ rate, burst, now });
      const ttlMs = Math.ceil((burst / rate) * 1000) + 1000;
      const block = Math.max(1, Math.floor(burst / BLOCKS_A_BURST));
      const held = new Map(); // key -> tokens taken from the shared bucket, not spent yet
      const inFlight = new Map(); // key -> the take from the shared bucket under way
      const takeShared = async (k, n) => (await pub.eval(TAKE, 1, `${prefix}bucket:${name}:${k}`, now(), rate, burst, n, ttlMs)) === 1;
      // n tokens, `left` of them held already: taken with a block's rest to keep, or just enough.
      const lease = async (k, n, left) => {
        try {
          if (block > 1 && (await takeShared(k, n - left + block - 1))) {
            touch(held, k, block - 1, MAX_KEYS);
            return true;
          }
          if (await takeShared(k, n - left)) return true;
          if (left > 0) touch(held, k, left, MAX_KEYS);
          return false;
        } catch (err) {
          log(`redis: ${err.message}; the limit of ${name} is this process's alone`);
          return true;
        }
      };
      return {
        async take(k, n = 1) {
          if (!mine.take(k, n)) return false;
          for (;;) {
            const left = held.get(k) || 0;
            if (left >= n) {
              touch(held, k, left - n, MAX_KEYS);
              return true;
            }
            if (!inFlight.has(k)) break;
            await inFlight.get(k);
          }
          const left = held.get(k) || 0;
          held.delete(k);
          const taking = lease(k, n, left);
          inFlight.set(k, taking);
          try {
            return await taking;
          } finally {
            inFlight.delete(k);
          }
        },
      };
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
      // Unknown while Redis is away: taken as live, so that what is sent to it waits for Redis
      // instead of being left out.
      try {
        return (await pub.exists(...keys.map(liveKey))) > 0;
      } catch (err) {
        log(`redis: ${err.message}; a key another process may keep live is taken as live`);
        return true;
      }
    },
    async close() {
      if (held.size > 0) log(`redis: ${held.size} messages waiting for Redis are not published (the process stops)`);
      pub.disconnect();
      sub.disconnect();
    },
  };
}

module.exports = { createLocalHub, createRedisHub, createHeldMessages, quietPublisher, routeSubscriber };
