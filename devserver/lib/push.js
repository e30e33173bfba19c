'use strict';
// Push service: registration ids, one Server-Sent Events stream per open registration, and
// delivery of a message to every registration bound to a user.
//
// A client makes its registration id itself (32 hex digits, like a device token); POST /register
// hands out one for clients that do not. A registration is unbound until the game-server login
// of a user names it (the login checks the user's token). A stream opens only on a bound
// registration, with the token of its player ("Authorization: Bearer <token>"): until then the
// client is refused and tries again. Unbound registrations expire after `pushUnboundTtlMs`, and
// at most `pushUnboundCap` exist at a time. A user keeps the REGISTRATIONS_PER_USER latest ones
// bound to them. A player may hold `streamsPerPlayer` streams, an address `streamsPerAddress`
// (0: no cap); a stream whose unsent bytes pass `sendBufferCap` is closed. Registrations live in
// the store; the open streams in memory.
const crypto = require('node:crypto');
const express = require('express');
const { HttpError, badRequest } = require('./errors');
const { createGauge } = require('./limits');

const REGID = /^[0-9a-f]{32}$/;
const REGISTRATIONS_PER_USER = 8;

function createPush({ store, users, tokenOwner, options, log, jsonErrors, now = Date.now }) {
  const db = store.db;
  const st = {
    get: db.prepare('SELECT * FROM registrations WHERE regid = ?'),
    add: db.prepare('INSERT INTO registrations (regid, player_id, user_hint, created_at, seen_at, bind_order) VALUES (?, NULL, ?, ?, ?, NULL)'),
    seen: db.prepare('UPDATE registrations SET seen_at = ? WHERE regid = ?'),
    unbound: db.prepare('SELECT regid, seen_at FROM registrations WHERE player_id IS NULL AND seen_at < ?'),
    countUnbound: db.prepare('SELECT count(*) AS n FROM registrations WHERE player_id IS NULL'),
    remove: db.prepare('DELETE FROM registrations WHERE regid = ?'),
    nextOrder: db.prepare('SELECT coalesce(max(bind_order), 0) + 1 AS n FROM registrations'),
    bind: db.prepare('UPDATE registrations SET player_id = ?, seen_at = ?, bind_order = ? WHERE regid = ?'),
    ofUser: db.prepare('SELECT regid FROM registrations WHERE player_id = ? ORDER BY bind_order'),
  };
  const streams = new Map(); // regid -> Set of responses
  const perPlayer = createGauge(options.streamsPerPlayer);
  const perAddress = createGauge(options.streamsPerAddress || Infinity);
  let eventId = 0;

  function regidFrom(value) {
    if (typeof value !== 'string' || !REGID.test(value)) throw badRequest('regid must be a registration id');
    return value;
  }

  const registrationsOf = (userId) => st.ofUser.all(userId).map((row) => row.regid);

  function sweepExpired() {
    store.tx(() => {
      for (const row of st.unbound.all(now() - options.pushUnboundTtlMs)) if (!streams.has(row.regid)) st.remove.run(row.regid);
    });
  }

  function addUnbound(regid, userHint) {
    store.tx(() => {
      sweepExpired();
      if (st.countUnbound.get().n >= options.pushUnboundCap) throw new HttpError(503, 'too many registrations wait for a login; try again later');
      st.add.run(regid, userHint, now(), now());
    });
  }

  function closeStreamsOf(regid) {
    for (const res of streams.get(regid) || []) res.end();
    streams.delete(regid);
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

  const app = express();
  app.disable('x-powered-by');
  app.use(express.json({ limit: '4kb', strict: false }));

  app.get('/health', (req, res) => res.json({ status: 'ok' }));

  // "userId" in the body is kept as a hint; it binds nothing.
  app.post('/register', (req, res) => {
    const body = req.body && typeof req.body === 'object' && !Array.isArray(req.body) ? req.body : {};
    let hint = null;
    if (body.userId !== undefined) {
      if (typeof body.userId !== 'string' || !/^[A-Za-z0-9_.-]{1,64}$/.test(body.userId)) throw badRequest('userId must be a user id');
      hint = body.userId;
    }
    const regid = crypto.randomBytes(16).toString('hex');
    addUnbound(regid, hint);
    res.json({ regid });
  });

  app.get('/events', (req, res) => {
    const regid = regidFrom(req.query.regid);
    const row = st.get.get(regid);
    const owner = tokenOwner(bearer(req));
    if (!row || row.player_id === null || owner !== row.player_id) {
      throw new HttpError(403, 'a stream needs a registration bound by a login and its player\'s token');
    }
    const address = req.socket.remoteAddress || '?';
    if (!perPlayer.acquire(owner)) throw new HttpError(429, 'too many push streams of this player');
    if (!perAddress.acquire(address)) {
      perPlayer.release(owner);
      throw new HttpError(429, 'too many push streams from this address');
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
    const beat = setInterval(() => write(res, ': ping\n\n'), options.pushHeartbeatMs);
    beat.unref();
    req.on('close', () => {
      clearInterval(beat);
      perPlayer.release(owner);
      perAddress.release(address);
      set.delete(res);
      if (set.size === 0 && streams.get(regid) === set) streams.delete(regid);
      if (db.open) st.seen.run(now(), regid);
    });
  });

  app.use((req, res) => res.status(404).json({ error: 'not found' }));
  app.use(jsonErrors);

  return {
    app,
    isRegistrationId: (value) => typeof value === 'string' && REGID.test(value),
    // The registration's record ({regid, player_id, ...}) or null.
    registration: (regid) => st.get.get(regid) || null,
    // The user's registration ids, oldest binding first.
    registrationsOf,
    // Binds a registration (known or not yet) to a user whose login was checked; a registration
    // bound to another user moves. The user's oldest registrations beyond the limit are dropped.
    bind(regid, userId) {
      if (!users.get(userId)) return;
      store.tx(() => {
        const before = st.get.get(regid);
        if (!before) st.add.run(regid, null, now(), now());
        // Streams opened with the token of the player it was bound to go with that binding.
        if (before && before.player_id !== null && before.player_id !== userId) store.afterCommit(() => closeStreamsOf(regid));
        st.bind.run(userId, now(), st.nextOrder.get().n, regid);
        const bound = registrationsOf(userId);
        for (const dropped of bound.slice(0, Math.max(0, bound.length - REGISTRATIONS_PER_USER))) {
          st.remove.run(dropped);
          store.afterCommit(() => closeStreamsOf(dropped));
        }
      });
    },
    // Drops unbound registrations that have expired.
    sweep: sweepExpired,
    // True when some registration of the user has an open stream.
    hasLiveStream(userId) {
      return registrationsOf(userId).some((r) => streams.has(r));
    },
    // Sends to every open stream of the user's registrations once the change is committed;
    // returns how many streams it goes to.
    sendToUser(userId, message) {
      const targets = registrationsOf(userId).flatMap((regid) => [...(streams.get(regid) || [])]);
      store.afterCommit(() => {
        for (const res of targets) writeMessage(res, message);
      });
      return targets.length;
    },
    closeStreams() {
      for (const set of streams.values()) for (const res of set) res.end();
      streams.clear();
    },
  };
}

module.exports = { createPush, HttpError, REGISTRATIONS_PER_USER };
