'use strict';
// Push service: registration ids, one Server-Sent Events stream per open registration, and
// delivery of a message to every registration bound to a user.
const crypto = require('node:crypto');
const express = require('express');
const { HttpError, badRequest, notFound } = require('./errors');

const REGID = /^[0-9a-f]{32}$/;

function createPush({ store, users, options, jsonErrors }) {
  const registrations = store.state.registrations; // regid -> { userHint, createdAt }
  const streams = new Map(); // regid -> Set of responses
  let eventId = 0;

  function regidFrom(value) {
    if (typeof value !== 'string' || !REGID.test(value)) throw badRequest('regid must be a registration id');
    if (!Object.prototype.hasOwnProperty.call(registrations, value)) throw notFound('unknown registration id');
    return value;
  }

  function write(res, message) {
    eventId += 1;
    res.write(`id: ${eventId}\ndata: ${JSON.stringify(message)}\n\n`);
  }

  const app = express();
  app.disable('x-powered-by');
  app.use(express.json({ limit: '4kb', strict: false }));

  app.get('/health', (req, res) => res.json({ status: 'ok' }));

  // A new registration id. The id is bound to a user only by that user's game-server login,
  // which checks the access token; "userId" in the body is kept as a hint.
  app.post('/register', (req, res) => {
    const body = req.body && typeof req.body === 'object' && !Array.isArray(req.body) ? req.body : {};
    let hint = null;
    if (body.userId !== undefined) {
      if (typeof body.userId !== 'string' || !/^[A-Za-z0-9_.-]{1,64}$/.test(body.userId)) throw badRequest('userId must be a user id');
      hint = body.userId;
    }
    const regid = crypto.randomBytes(16).toString('hex');
    registrations[regid] = { userHint: hint, createdAt: Date.now() };
    store.changed();
    res.json({ regid });
  });

  app.get('/events', (req, res) => {
    const regid = regidFrom(req.query.regid);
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
      if (set.size === 0) streams.delete(regid);
    });
  });

  app.use((req, res) => res.status(404).json({ error: 'not found' }));
  app.use(jsonErrors);

  return {
    app,
    knows: (regid) => typeof regid === 'string' && Object.prototype.hasOwnProperty.call(registrations, regid),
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

module.exports = { createPush, HttpError };
