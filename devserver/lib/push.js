'use strict';
// Push service: registration ids, one Server-Sent Events stream per open registration, and
// delivery of a message to every registration bound to a user.
//
// A client makes its registration id itself (32 hex digits, like a device token); POST /register
// hands out one for clients that do not. A registration is unbound until the game-server login
// of a user names it (the login checks the user's token). A stream opens only on a bound
// registration, with the token of its player ("Authorization: Bearer <token>"): until then the
// client is refused and tries again. Unbound registrations expire when they have had no open
// stream for `pushUnboundTtlMs`, and at most `pushUnboundCap` exist at a time. A user keeps the
// REGISTRATIONS_PER_USER latest ones bound to them. A player may hold `streamsPerPlayer`
// streams over all server processes, an address `streamsPerAddress` (0: no cap; in the cluster
// HAProxy caps an address's connections); a stream whose unsent bytes pass `sendBufferCap` is
// closed. Registrations live in the store; the open streams in memory of the process that holds
// them. A message for a user goes through the hub to every process, and each writes it to the
// streams it holds; the hub also knows which registrations have a stream open anywhere.
const crypto = require('node:crypto');
const express = require('express');
const { HttpError, badRequest } = require('./errors');
const { createGauge } = require('./limits');
const { clientAddress } = require('./address');

const REGID = /^[0-9a-f]{32}$/;
const REGISTRATIONS_PER_USER = 8;

function createPush({ store, users, hub, tokenOwner, options, log, jsonErrors, now = Date.now }) {
  const sql = {
    get: 'SELECT * FROM registrations WHERE regid = ?',
    add: 'INSERT INTO registrations (regid, player_id, user_hint, created_at, seen_at, bind_order) VALUES (?, NULL, ?, ?, ?, NULL)',
    seen: 'UPDATE registrations SET seen_at = ? WHERE regid = ?',
    unbound: 'SELECT regid, seen_at FROM registrations WHERE player_id IS NULL AND seen_at < ?',
    countUnbound: 'SELECT count(*) AS n FROM registrations WHERE player_id IS NULL',
    remove: 'DELETE FROM registrations WHERE regid = ?',
    nextOrder: 'SELECT coalesce(max(bind_order), 0) + 1 AS n FROM registrations',
    bind: 'UPDATE registrations SET player_id = ?, seen_at = ?, bind_order = ? WHERE regid = ?',
    ofUser: 'SELECT regid FROM registrations WHERE player_id = ? ORDER BY bind_order',
  };
  const streams = new Map(); // regid -> Set of responses
  const perPlayer = hub.sharedGauge('streams', options.streamsPerPlayer);
  const perAddress = createGauge(options.streamsPerAddress || Infinity);
  let eventId = 0;
  let closed = false;

  function regidFrom(value) {
    if (typeof value !== 'string' || !REGID.test(value)) throw badRequest('regid must be a registration id');
    return value;
  }

  const registrationsOf = async (userId) => (await store.all(sql.ofUser, [userId])).map((row) => row.regid);

  async function sweepExpired() {
    await store.tx(async () => {
      for (const row of await store.all(sql.unbound, [now() - options.pushUnboundTtlMs])) {
        if (!(await hub.anyLive([row.regid]))) await store.run(sql.remove, [row.regid]);
      }
    });
  }

  async function addUnbound(regid, userHint) {
    await store.tx(async () => {
      await sweepExpired();
      if ((await store.get(sql.countUnbound)).n >= options.pushUnboundCap) throw new HttpError(503, 'too many registrations wait for a login; try again later');
      await store.run(sql.add, [regid, userHint, now(), now()]);
    });
  }

  function closeStreamsOf(regid) {
    for (const res of streams.get(regid) || []) res.end();
  }

  // A stream that cannot take what it is sent is closed, with one line.
  function write(res, text) {
    if (res.writableEnded || res.destroyed) return;
    res.write(text);
    if (res.writableLength > options.sendBufferCap) {
      log(`push: a stream does not read what it is sent (over ${options.sendBufferCap} bytes unsent); closed`);
      res.destroy();
    }
  }

  function writeMessage(res, message) {
    eventId += 1;
    write(res, `id: ${eventId}\ndata: ${JSON.stringify(message)}\n\n`);
  }

  function bearer(req) {
    const header = req.get('authorization');
    const m = typeof header === 'string' ? /^Bearer\s+(\S{1,512})$/i.exec(header) : null;
    return m ? m[1] : null;
  }

  hub.subscribe('push', (event) => {
    if (!event || !Array.isArray(event.regids)) return;
    for (const regid of event.regids) {
      for (const res of streams.get(regid) || []) writeMessage(res, event.message);
    }
  });
  hub.subscribe('push-close', (event) => {
    if (event && typeof event.regid === 'string') closeStreamsOf(event.regid);
  });

  const app = express();
  app.disable('x-powered-by');
  app.use(express.json({ limit: '4kb', strict: false }));

  app.get('/health', (req, res) => res.json({ status: 'ok' }));

  // "userId" in the body is kept as a hint; it binds nothing.
  app.post('/register', async (req, res) => {
    const body = req.body && typeof req.body === 'object' && !Array.isArray(req.body) ? req.body : {};
    let hint = null;
    if (body.userId !== undefined) {
      if (typeof body.userId !== 'string' || !/^[A-Za-z0-9_.-]{1,64}$/.test(body.userId)) throw badRequest('userId must be a user id');
      hint = body.userId;
    }
    const regid = crypto.randomBytes(16).toString('hex');
    await addUnbound(regid, hint);
    res.json({ regid });
  });

  app.get('/events', async (req, res) => {
    const regid = regidFrom(req.query.regid);
    const row = await store.get(sql.get, [regid]);
    const owner = await tokenOwner(bearer(req));
    if (!row || row.player_id === null || owner !== row.player_id) {
      throw new HttpError(403, 'a stream needs a registration bound by a login and its player\'s token');
    }
    const address = clientAddress(req.socket.remoteAddress, req.get('x-forwarded-for'), options);
    const releasePlayer = await perPlayer.acquire(owner);
    if (!releasePlayer) throw new HttpError(429, 'too many push streams of this player');
    if (!perAddress.acquire(address)) {
      releasePlayer();
      throw new HttpError(429, 'too many push streams from this address');
    }
    // The client went while this was asked: its close has passed already.
    if (res.destroyed || req.socket.destroyed) {
      releasePlayer();
      perAddress.release(address);
      return;
    }
    res.status(200).set({
      'Content-Type': 'text/event-stream; charset=utf-8',
      'Cache-Control': 'no-cache',
      Connection: 'keep-alive',
    });
    res.flushHeaders();
    res.write(': ready\n\n');
    let set = streams.get(regid);
    if (!set) streams.set(regid, (set = new Set()));
    set.add(res);
    const live = hub.markLive(regid);
    const beat = setInterval(() => write(res, ': ping\n\n'), options.pushHeartbeatMs);
    beat.unref();
    req.on('close', () => {
      clearInterval(beat);
      releasePlayer();
      perAddress.release(address);
      set.delete(res);
      if (set.size === 0 && streams.get(regid) === set) streams.delete(regid);
      live.then(() => hub.markGone(regid));
      if (!closed) store.run(sql.seen, [now(), regid]).catch(() => {});
    });
    await live;
  });

  app.use((req, res) => res.status(404).json({ error: 'not found' }));
  app.use(jsonErrors);

  return {
    app,
    isRegistrationId: (value) => typeof value === 'string' && REGID.test(value),
    // The registration's record ({regid, player_id, ...}) or null.
    registration: (regid) => store.get(sql.get, [regid]),
    // The user's registration ids, oldest binding first.
    registrationsOf,
    // Binds a registration (known or not yet) to a user whose login was checked; a registration
    // bound to another user moves. The user's oldest registrations beyond the limit are dropped.
    async bind(regid, userId) {
      if (!(await users.exists(userId))) return;
      await store.tx(async () => {
        const before = await store.get(sql.get, [regid]);
        if (!before) await store.run(sql.add, [regid, null, now(), now()]);
        // Streams opened with the token of the player it was bound to go with that binding.
        if (before && before.player_id !== null && before.player_id !== userId) store.afterCommit(() => hub.publish('push-close', { regid }));
        await store.run(sql.bind, [userId, now(), (await store.get(sql.nextOrder)).n, regid]);
        const bound = await registrationsOf(userId);
        for (const dropped of bound.slice(0, Math.max(0, bound.length - REGISTRATIONS_PER_USER))) {
          await store.run(sql.remove, [dropped]);
          store.afterCommit(() => hub.publish('push-close', { regid: dropped }));
        }
      });
    },
    // Drops unbound registrations that have expired.
    sweep: sweepExpired,
    // True when some registration of the user has an open stream (in any process).
    async hasLiveStream(userId) {
      return hub.anyLive(await registrationsOf(userId));
    },
    // Sends to every open stream of the user's registrations once the change is committed;
    // returns how many registrations it goes to.
    async sendToUser(userId, message) {
      const regids = await registrationsOf(userId);
      store.afterCommit(() => hub.publish('push', { regids, message }));
      return regids.length;
    },
    // Streams held by this process.
    streamCount() {
      let n = 0;
      for (const set of streams.values()) n += set.size;
      return n;
    },
    closeStreams() {
      closed = true;
      for (const set of streams.values()) for (const res of set) res.end();
      streams.clear();
    },
  };
}

module.exports = { createPush, HttpError, REGISTRATIONS_PER_USER };
