'use strict';
// Push service: registration ids, one Server-Sent Events stream per open registration, and
// delivery of a message to every registration bound to a user.
//
// A client makes its registration id itself (32 hex digits, like a device token) and opens its
// stream with it; POST /register hands out one for clients that do not. A registration is
// unbound until the game-server login of a user names it (the login checks the user's token):
// only bound registrations get messages. Unbound ones expire when they have had no open stream
// for `pushUnboundTtlMs`, and at most `pushUnboundCap` exist at a time. A user keeps the
// REGISTRATIONS_PER_USER latest ones bound to them.
const crypto = require('node:crypto');
const express = require('express');
const { HttpError, badRequest } = require('./errors');

const REGID = /^[0-9a-f]{32}$/;
const REGISTRATIONS_PER_USER = 8;

function createPush({ store, users, options, jsonErrors, now = Date.now }) {
  const registrations = store.state.registrations; // regid -> { userId (null: unbound), userHint, createdAt, seenAt }
  const streams = new Map(); // regid -> Set of responses
  let eventId = 0;

  const has = (regid) => Object.prototype.hasOwnProperty.call(registrations, regid);
  const isBound = (reg) => typeof reg.userId === 'string';

  // State files written before registrations named their user keep the binding in the user only.
  for (const reg of Object.values(registrations)) if (reg.userId === undefined) reg.userId = null;
  for (const user of users.all()) for (const regid of user.regids) if (has(regid)) registrations[regid].userId = user.id;

  function regidFrom(value) {
    if (typeof value !== 'string' || !REGID.test(value)) throw badRequest('regid must be a registration id');
    return value;
  }

  function sweepExpired() {
    const limit = now() - options.pushUnboundTtlMs;
    for (const [regid, reg] of Object.entries(registrations)) {
      if (!isBound(reg) && !streams.has(regid) && reg.seenAt < limit) {
        delete registrations[regid];
        store.changed();
      }
    }
  }

  function addUnbound(regid, userHint) {
    sweepExpired();
    const unbound = Object.values(registrations).filter((reg) => !isBound(reg)).length;
    if (unbound >= options.pushUnboundCap) throw new HttpError(503, 'too many registrations wait for a login; try again later');
    registrations[regid] = { userId: null, userHint, createdAt: now(), seenAt: now() };
    store.changed();
  }

  function closeStreamsOf(regid) {
    for (const res of streams.get(regid) || []) res.end();
    streams.delete(regid);
  }

  function write(res, message) {
    eventId += 1;
    res.write(`id: ${eventId}\ndata: ${JSON.stringify(message)}\n\n`);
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
    if (!has(regid)) addUnbound(regid, null);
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
    const beat = setInterval(() => res.write(': ping\n\n'), options.pushHeartbeatMs);
    beat.unref();
    req.on('close', () => {
      clearInterval(beat);
      set.delete(res);
      if (set.size === 0 && streams.get(regid) === set) streams.delete(regid);
      if (has(regid)) registrations[regid].seenAt = now();
    });
  });

  app.use((req, res) => res.status(404).json({ error: 'not found' }));
  app.use(jsonErrors);

  return {
    app,
    isRegistrationId: (value) => typeof value === 'string' && REGID.test(value),
    // Binds a registration (known or not yet) to a user whose login was checked; a registration
    // bound to another user moves. The user's oldest registrations beyond the limit are dropped.
    bind(regid, userId) {
      const user = users.get(userId);
      if (!user) return;
      if (!has(regid)) registrations[regid] = { userId: null, userHint: null, createdAt: now(), seenAt: now() };
      const reg = registrations[regid];
      if (isBound(reg) && reg.userId !== userId) {
        const previous = users.get(reg.userId);
        if (previous) previous.regids = previous.regids.filter((r) => r !== regid);
      }
      reg.userId = userId;
      reg.seenAt = now();
      user.regids = user.regids.filter((r) => r !== regid).concat(regid);
      while (user.regids.length > REGISTRATIONS_PER_USER) {
        const dropped = user.regids.shift();
        delete registrations[dropped];
        closeStreamsOf(dropped);
      }
      store.changed();
    },
    // True when some registration of the user has an open stream.
    hasLiveStream(userId) {
      const user = users.get(userId);
      return Boolean(user && user.regids.some((r) => streams.has(r)));
    },
    // Sends to every open stream of the user's registrations; returns how many got it.
    sendToUser(userId, message) {
      const user = users.get(userId);
      if (!user) return 0;
      let sent = 0;
      for (const regid of user.regids) {
        for (const res of streams.get(regid) || []) {
          write(res, message);
          sent += 1;
        }
      }
      return sent;
    },
    closeStreams() {
      for (const set of streams.values()) for (const res of set) res.end();
      streams.clear();
    },
  };
}

module.exports = { createPush, HttpError, REGISTRATIONS_PER_USER };
