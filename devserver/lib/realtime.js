'use strict';
// The live match channel: one Socket.IO namespace per game ("/" + game id).
//
// A socket is let in only when its handshake auth {"userId","token"} carries a development-login
// token issued to that player and the player is a side of the game; the socket's side is the
// player's side of the game, never one it claims. Any other socket gets a CONNECT_ERROR, and so
// does a socket for a bot's side (bots play inside the server).
//
// Each side has an outbox of unacknowledged messages in the store: "confirmAck" removes the
// oldest of an action and "fetchUnsentMsg" sends them again. An outbox holds at most
// `outboxCap` messages (the oldest go first); a game's outbox goes when the game ends, but for
// its "game_saved", which stays until acknowledged or `outboxRetentionMs` after the end.
//
// The game client asks for a Socket.IO acknowledgement of every emit and adds its channel's
// sequence number as one more argument, and sends the emits again that a lost connection left
// unacknowledged. Every emit is acknowledged once handled (after its change is committed); per
// side the highest sequence number handled is kept in the store with the channel named in the
// auth, and a repeat is acknowledged again but not handled a second time.
//
// Each socket may spend `socketEventRate` events a second (a replayed message counts as one),
// with bursts up to `socketEventBurst`, and all sockets of one player together
// `playerEventRate` (bursts `playerEventBurst`); a socket beyond that is disconnected. So is a
// socket whose unsent bytes pass `sendBufferCap` (a reader too slow, or not reading at all).
// A player may hold `socketsPerPlayer` sockets, an address `socketsPerAddress` (0: no cap).
// The "/" namespace, and any that is not a game's, takes nobody, and a connection that has no
// namespace left after a refused handshake is closed at once; one that never asks for one goes
// after `connectTimeoutMs`. A socket naming a channel of its side that a newer one replaced is
// refused.
//
// A side of a live match that has no socket for `departureMs` (15 s) while the match is played
// has left: the game ends as its forfeit (games.forfeit) and the side that stayed gets
// "opponent_left". A side counts as away from its last socket's disconnect, from the start of
// the match when it has none then, and from the server's start for the games in play; a bot's
// side never is. When both sides are away nobody wins yet: the first one to come back wins once
// the other has been away that long.
const { Server } = require('socket.io');
const { compressJson } = require('./payload');
const { HttpError } = require('./errors');
const { createBuckets, createGauge } = require('./limits');

const RETIRED_CHANNELS_KEPT = 32;

// Bytes a socket has been given but not yet written to the network: Engine.IO's queue and the
// WebSocket's buffer.
function unsentBytes(socket) {
  const conn = socket.conn;
  let n = 0;
  for (const packet of conn.writeBuffer || []) {
    const data = packet.data;
    n += typeof data === 'string' ? data.length : data && data.byteLength ? data.byteLength : 16;
  }
  const ws = conn.transport && conn.transport.socket;
  if (ws && typeof ws.bufferedAmount === 'number') n += ws.bufferedAmount;
  return n;
}

const GAME_NAMESPACE = /^\/[0-9]{1,12}$/;
const SIDES = ['a', 'b'];
const OTHER = { a: 'b', b: 'a' };
// A declined challenge stays open for its host, who is told so on the channel.
const OPEN_STATES = ['waiting', 'playing', 'finished', 'declined'];
// A challenge withdrawn (cancelled, or played asynchronously by its host) or declined: the join
// of its challenged player is refused with this text.
const CANCELLED = 'game is cancelled';

// Event arguments come as JSON objects or as JSON text.
function parseArg(arg) {
  let value = arg;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      return null;
    }
  }
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
}

// A token bucket: take(n) is false once more than the rate (plus the burst) has been spent.
function createBucket(rate, burst, now) {
  let tokens = burst;
  let at = now();
  return {
    take(n) {
      const t = now();
      tokens = Math.min(burst, tokens + ((t - at) / 1000) * rate);
      at = t;
      tokens -= n;
      return tokens >= 0;
    },
  };
}

function createRealtime({ httpServer, games, catalogue, store, tokenOwner, inProcess, options, log, now = Date.now }) {
  const io = new Server(httpServer, { serveClient: false, cors: { origin: false }, maxHttpBufferSize: 16 * 1024,
    connectTimeout: options.connectTimeoutMs,
    // A game's namespace goes with its last socket.
    cleanupEmptyChildNamespaces: true,
  });
  const playerBuckets = createBuckets({ rate: options.playerEventRate, burst: options.playerEventBurst, now });
  const perPlayer = createGauge(options.socketsPerPlayer);
  const perAddress = createGauge(options.socketsPerAddress || Infinity);
  const sessions = new Map(); // game id -> { a: { sockets, sink }, b: { sockets, sink } }
  const departureMs = options.departureMs ?? 15000;
  const away = new Map(); // "id:side" -> { since, timer } of a side of a live game with no socket
  const overflowed = new Set(); // "id:side" of outboxes that have dropped messages (logged once)
  const db = store.db;
  const st = {
    queue: db.prepare('INSERT INTO outbox (game_id, side, action, message) VALUES (?, ?, ?, ?)'),
    count: db.prepare('SELECT count(*) AS n FROM outbox WHERE game_id = ? AND side = ?'),
    dropOldest: db.prepare('DELETE FROM outbox WHERE id IN (SELECT id FROM outbox WHERE game_id = ? AND side = ? ORDER BY id LIMIT ?)'),
    acknowledge: db.prepare('DELETE FROM outbox WHERE id = (SELECT id FROM outbox WHERE game_id = ? AND side = ? AND action = ? ORDER BY id LIMIT 1)'),
    all: db.prepare('SELECT message FROM outbox WHERE game_id = ? AND side = ? ORDER BY id LIMIT ?'),
    ofAction: db.prepare('SELECT message FROM outbox WHERE game_id = ? AND side = ? AND action = ? ORDER BY id LIMIT ?'),
    clearGame: db.prepare('DELETE FROM outbox WHERE game_id = ?'),
    seen: db.prepare('SELECT channel, highest FROM channel_seen WHERE game_id = ? AND side = ?'),
    setSeen: db.prepare(`INSERT INTO channel_seen (game_id, side, channel, highest) VALUES (?, ?, ?, ?)
      ON CONFLICT (game_id, side) DO UPDATE SET channel = excluded.channel, highest = excluded.highest`),
    clearSeen: db.prepare('DELETE FROM channel_seen WHERE game_id = ?'),
    retire: db.prepare('INSERT OR IGNORE INTO channel_retired (game_id, side, channel) VALUES (?, ?, ?)'),
    keepRetired: db.prepare(`DELETE FROM channel_retired WHERE game_id = ? AND side = ? AND rowid NOT IN
      (SELECT rowid FROM channel_retired WHERE game_id = ? AND side = ? ORDER BY rowid DESC LIMIT ${RETIRED_CHANNELS_KEPT})`),
    isRetired: db.prepare('SELECT 1 FROM channel_retired WHERE game_id = ? AND side = ? AND channel = ?'),
    clearRetired: db.prepare('DELETE FROM channel_retired WHERE game_id = ?'),
    ended: db.prepare(`SELECT DISTINCT o.game_id AS id FROM outbox o JOIN games g ON g.id = o.game_id
      WHERE g.status != 'waiting' AND g.status != 'playing' AND coalesce(g.finished_at, 0) < ?`),
  };

  function session(gameId) {
    let s = sessions.get(gameId);
    if (!s) {
      s = {};
      for (const side of SIDES) s[side] = { sockets: new Set(), sink: null };
      sessions.set(gameId, s);
    }
    return s;
  }

  function wire(message) {
    return options.messageFormat === 'string' ? JSON.stringify(message) : message;
  }

  // A socket that cannot take what it is sent goes, with one line.
  function sendTo(socket, message) {
    if (socket.disconnected) return;
    socket.emit('message', wire(message));
    if (unsentBytes(socket) > options.sendBufferCap) {
      const { gameId, side } = socket.data;
      log(`realtime: game ${gameId} side ${side} does not read what it is sent (over ${options.sendBufferCap} bytes unsent); disconnected`);
      socket.disconnect(true);
    }
  }

  function send(sideState, message) {
    if (sideState.sink) sideState.sink(message);
    else for (const socket of sideState.sockets) sendTo(socket, message);
  }

  // Queues a message for one side (an in-process player's sink queues nothing) and sends it to
  // whatever is connected once the change is committed.
  function deliver(gameId, side, message) {
    const sideState = session(gameId)[side];
    store.tx(() => {
      if (!sideState.sink) {
        st.queue.run(Number(gameId), side, message.action, JSON.stringify(message));
        const excess = st.count.get(Number(gameId), side).n - options.outboxCap;
        if (excess > 0) {
          st.dropOldest.run(Number(gameId), side, excess);
          const key = `${gameId}:${side}`;
          if (!overflowed.has(key)) {
            overflowed.add(key);
            log(`realtime: the outbox of game ${gameId} side ${side} is full (${options.outboxCap}); the oldest messages are dropped`);
          }
        }
      }
      store.afterCommit(() => send(sideState, message));
    });
  }

  function queued(gameId, side, action) {
    const rows = action === 'all' ? st.all.all(Number(gameId), side, options.outboxCap) : st.ofAction.all(Number(gameId), side, action, options.outboxCap);
    return rows.map((row) => JSON.parse(row.message));
  }

  function sendError(socket, text) {
    socket.emit('message', wire({ action: 'error', error: text }));
  }

  function loadGameData(game) {
    return {
      action: 'load_game_data',
      'id-a': game.sides.a.user,
      'id-b': game.sides.b.user,
      topic: game.topic,
      soal: compressJson(game.questionIds.map((id) => catalogue.question(id))),
    };
  }

  function checkIdentity(game, side, msg) {
    if (msg.gameId !== game.id) throw new HttpError(400, 'gameId does not match the channel');
    if (msg.side !== side) throw new HttpError(403, 'side is not this connection\'s side');
    if (msg.userId !== game.sides[side].user) throw new HttpError(403, 'userId is not this connection\'s player');
  }

  // One client action of a side, from a socket (`origin`) or from an in-process bot, as one
  // change. Returns the messages a replay sends ("fetchUnsentMsg"), else 0; a replay goes to
  // the socket that asked only.
  function handle(gameId, side, event, msg, origin = null) {
    const game = games.get(gameId);
    if (!game || game.mode !== 'live') throw new HttpError(404, 'game is not live');
    return store.tx(() => {
      switch (event) {
        case 'joinGame':
          checkIdentity(game, side, msg);
          if (side === 'b') games.accept(game);
          deliver(gameId, side, { action: 'confirm_start_game' });
          // A host who joins after the decline learns of it at once.
          if (game.status === 'declined' && side === 'a') deliver(gameId, side, { action: 'challenge_declined' });
          return 0;
        case 'confirmStartGame':
          checkIdentity(game, side, msg);
          deliver(gameId, side, loadGameData(game));
          return 0;
        case 'startGame':
          checkIdentity(game, side, msg);
          if (game.status === 'playing') {
            deliver(gameId, side, { action: 'start_game' });
          } else if (game.status === 'waiting' && games.markStarted(game, side)) {
            for (const x of SIDES) deliver(gameId, x, { action: 'start_game' });
            store.afterCommit(() => {
              for (const x of SIDES) if (!present(gameId, x)) markAway(gameId, x);
            });
          }
          return 0;
        case 'startSyncTime':
          if (msg.gameId !== game.id) throw new HttpError(400, 'gameId does not match the channel');
          if (msg.side !== side) throw new HttpError(403, 'side is not this connection\'s side');
          games.roundStart({ gameId, side, round: Number.isInteger(msg.round) && msg.round >= 0 && msg.round < 6 ? msg.round : null });
          return 0;
        case 'message': {
          if (msg.action !== 'sync_jawaban') throw new HttpError(400, 'unknown message action');
          const { jawaban, time, isHost } = msg;
          if (typeof jawaban !== 'string' || jawaban.length > 500) throw new HttpError(400, 'jawaban must be a text');
          if (typeof time !== 'number' || !Number.isFinite(time) || time < 0 || time > 60) throw new HttpError(400, 'time must be seconds');
          if (typeof isHost !== 'boolean') throw new HttpError(400, 'isHost must be true or false');
          if ((side === 'a') !== isHost) throw new HttpError(403, 'isHost does not match this connection\'s side');
          // The relay names the answer's round (older clients ignore the member), so that the
          // other side scores it for that round whenever it arrives.
          const round = games.relayTime({ gameId, side, seconds: time, round: msg.round });
          const relay = { action: 'sync_jawaban', jawaban, time, isHost };
          deliver(gameId, OTHER[side], round === null ? relay : { ...relay, round });
          return 0;
        }
        case 'confirmAck':
          if (typeof msg.action !== 'string') throw new HttpError(400, 'action must be a text');
          st.acknowledge.run(Number(gameId), side, msg.action);
          return 0;
        case 'fetchUnsentMsg': {
          if (typeof msg.action !== 'string') throw new HttpError(400, 'action must be a text');
          const sideState = session(gameId)[side];
          const replay = queued(gameId, side, msg.action);
          store.afterCommit(() => {
            for (const m of replay) {
              if (origin) sendTo(origin, m);
              else send(sideState, m);
            }
          });
          return replay.length;
        }
        default:
          throw new HttpError(400, 'unknown event');
      }
    });
  }

  // ---- departures ---------------------------------------------------------------------------

  function present(gameId, side) {
    const game = games.get(gameId);
    const s = sessions.get(gameId);
    if (s && (s[side].sockets.size > 0 || s[side].sink)) return true;
    return Boolean(game && inProcess(game.sides[side].user));
  }

  function clearAway(key) {
    const entry = away.get(key);
    if (entry) clearTimeout(entry.timer);
    away.delete(key);
  }

  function inPlay(game) {
    return Boolean(game) && game.mode === 'live' && (game.status === 'waiting' || game.status === 'playing');
  }

  // The side has no socket from `since` on; its departure is judged departureMs later.
  function markAway(gameId, side, since = now()) {
    const key = `${gameId}:${side}`;
    if (!inPlay(games.get(gameId)) || present(gameId, side)) return;
    const known = away.get(key);
    const start = known ? known.since : since;
    if (known) clearTimeout(known.timer);
    const timer = setTimeout(() => judgeDeparture(gameId, side), Math.max(0, start + departureMs - now()));
    timer.unref();
    away.set(key, { since: start, timer });
  }

  function judgeDeparture(gameId, side) {
    const key = `${gameId}:${side}`;
    const entry = away.get(key);
    if (!entry) return;
    clearTimeout(entry.timer);
    const game = games.get(gameId);
    if (!inPlay(game) || present(gameId, side)) {
      clearAway(key);
      return;
    }
    // Before the match starts nobody has left a match; the start looks again.
    if (game.status !== 'playing' || !present(gameId, OTHER[side])) return;
    if (now() - entry.since < departureMs) {
      markAway(gameId, side);
      return;
    }
    clearAway(key);
    try {
      store.tx(() => {
        if (games.forfeit({ gameId, leaver: side })) {
          log(`realtime: game ${gameId} side ${side} left the match; side ${OTHER[side]} wins`);
        }
      });
    } catch (err) {
      log(`realtime: the departure of game ${gameId} side ${side} failed: ${err.message}`);
    }
  }

  // The games in play when the server starts: their sides are away until they connect (looked
  // at once the server is put together: which sides are bots is known only then).
  let closed = false;
  setImmediate(() => {
    if (closed) return;
    for (const game of games.all()) {
      if (game.mode === 'live' && game.status === 'playing') for (const x of SIDES) markAway(game.id, x);
    }
  });

  function isRepeat(gameId, side, channel, sequence) {
    const seen = st.seen.get(Number(gameId), side);
    return Boolean(seen) && seen.channel === channel && sequence <= seen.highest;
  }

  // A new channel of the side starts its numbers again.
  // The channel it replaces is retired: a socket naming it again is refused.
  function handled(gameId, side, channel, sequence) {
    const seen = st.seen.get(Number(gameId), side);
    if (seen && seen.channel !== channel && seen.channel !== null) {
      st.retire.run(Number(gameId), side, seen.channel);
      st.keepRetired.run(Number(gameId), side, Number(gameId), side);
    }
    if (!seen || seen.channel !== channel || sequence > seen.highest) st.setSeen.run(Number(gameId), side, channel, sequence);
  }

  // A connection left with no namespace after a refused handshake is closed.
  function refuse(socket, next, message) {
    next(new Error(message));
    setImmediate(() => {
      if (socket.client.nsps.size === 0) socket.client.close();
    });
  }

  io.of('/').use((socket, next) => refuse(socket, next, 'no such namespace'));

  const gamesNs = io.of(GAME_NAMESPACE);
  gamesNs.use((socket, next) => {
    const gameId = socket.nsp.name.slice(1);
    const game = games.get(gameId);
    const withdrawn = (side) =>
      game.status === 'cancelled' || (game.status === 'declined' && side === 'b') || (game.mode !== 'live' && game.status !== 'finished');
    if (!game || (!withdrawn(null) && (game.mode !== 'live' || !OPEN_STATES.includes(game.status)))) {
      refuse(socket, next, 'game is not live');
      return;
    }
    const auth = socket.handshake.auth || {};
    const userId = typeof auth.userId === 'string' ? auth.userId : null;
    const side = userId === null ? null : games.sideOf(game, userId);
    // A bot plays its side inside the server; no socket takes it.
    if (side === null || inProcess(userId) || tokenOwner(auth.token) !== userId) {
      refuse(socket, next, 'not a player of this game');
      return;
    }
    // Its players learn that the challenge is off; nobody else learns anything of the game.
    if (withdrawn(side)) {
      refuse(socket, next, CANCELLED);
      return;
    }
    const channel = typeof auth.channel === 'string' ? auth.channel.slice(0, 64) : null;
    if (channel !== null && st.isRetired.get(Number(gameId), side, channel)) {
      refuse(socket, next, 'this channel was replaced by a newer one');
      return;
    }
    const address = socket.handshake.address || '?';
    if (!perPlayer.acquire(userId)) {
      refuse(socket, next, 'too many connections of this player');
      return;
    }
    if (!perAddress.acquire(address)) {
      perPlayer.release(userId);
      refuse(socket, next, 'too many connections from this address');
      return;
    }
    socket.once('disconnect', () => {
      perPlayer.release(userId);
      perAddress.release(address);
    });
    socket.data.gameId = gameId;
    socket.data.userId = userId;
    socket.data.side = side;
    socket.data.channel = channel;
    next();
  });

  // Any other namespace takes nobody either (and, emptied at once, keeps nothing).
  io.of(/^\/.*$/).use((socket, next) => refuse(socket, next, 'no such namespace'));

  gamesNs.on('connection', (socket) => {
    const gameId = socket.nsp.name.slice(1);
    const { side, channel } = socket.data;
    session(gameId)[side].sockets.add(socket);
    clearAway(`${gameId}:${side}`);
    // The other side may have been away long enough while this one was away too.
    if (away.has(`${gameId}:${OTHER[side]}`)) judgeDeparture(gameId, OTHER[side]);
    const bucket = createBucket(options.socketEventRate, options.socketEventBurst, now);
    let cut = false;
    const spend = (n) => {
      if (cut) return false;
      const mine = bucket.take(n);
      if (mine && playerBuckets.take(socket.data.userId, n)) return true;
      cut = true;
      log(`realtime: game ${gameId} side ${side} sent too many events${mine ? ' over all sockets of its player' : ''}; disconnected`);
      socket.disconnect(true);
      return false;
    };

    const events = ['joinGame', 'confirmStartGame', 'startGame', 'startSyncTime', 'message', 'confirmAck', 'fetchUnsentMsg'];
    for (const event of events) {
      socket.on(event, (...args) => {
        if (!spend(1)) return;
        const ack = typeof args[args.length - 1] === 'function' ? args.pop() : () => {};
        const [arg, seq] = args;
        const sequence = Number.isSafeInteger(seq) && seq > 0 ? seq : null;
        const msg = parseArg(arg);
        if (!msg) {
          sendError(socket, `${event}: argument must be a JSON object`);
          ack();
          return;
        }
        if (sequence !== null && isRepeat(gameId, side, channel, sequence)) {
          ack();
          return;
        }
        let replayed = 0;
        try {
          replayed = store.tx(() => {
            // A refused emit counts as handled too: its repeat gets no second error.
            if (sequence !== null) handled(gameId, side, channel, sequence);
            return handle(gameId, side, event, msg, socket);
          });
        } catch (err) {
          if (err instanceof HttpError) {
            sendError(socket, `${event}: ${err.message}`);
          } else {
            log(`realtime ${event} failed: ${err.message}`);
            sendError(socket, `${event}: internal error`);
          }
        }
        if (spend(replayed)) ack();
      });
    }
    socket.on('disconnect', () => {
      const s = sessions.get(gameId);
      if (!s) return;
      s[side].sockets.delete(socket);
      if (s[side].sockets.size === 0) markAway(gameId, side);
      if (SIDES.every((x) => s[x].sockets.size === 0 && !s[x].sink)) sessions.delete(gameId);
    });
  });

  return {
    io,
    deliver,
    handle,
    // An in-process player takes a side: its messages go to the sink and need no acknowledgement.
    attachSink(gameId, side, sink) {
      session(gameId)[side].sink = sink;
    },
    // The side's queued messages, oldest first.
    outbox: (gameId, side) => queued(gameId, side, 'all'),
    // A game finished: its queued messages go; "game_saved", sent next, stays until acknowledged.
    gameEnded(gameId) {
      st.clearGame.run(Number(gameId));
      for (const side of SIDES) overflowed.delete(`${gameId}:${side}`);
    },
    closeChannel(gameId) {
      store.tx(() => {
        st.clearGame.run(Number(gameId));
        st.clearSeen.run(Number(gameId));
        st.clearRetired.run(Number(gameId));
      });
      const s = sessions.get(gameId);
      if (!s) return;
      for (const x of SIDES) for (const socket of s[x].sockets) socket.disconnect(true);
      sessions.delete(gameId);
    },
    // Messages of games that ended longer than the retention time ago go.
    sweep() {
      store.tx(() => {
        for (const { id } of st.ended.all(now() - options.outboxRetentionMs)) {
          st.clearGame.run(id);
          st.clearSeen.run(id);
          st.clearRetired.run(id);
        }
      });
      for (const [gameId, s] of sessions) {
        const game = games.get(gameId);
        const over = !game || !['waiting', 'playing'].includes(game.status);
        if (over && SIDES.every((x) => s[x].sockets.size === 0)) sessions.delete(gameId);
      }
    },
    async close() {
      closed = true;
      for (const key of [...away.keys()]) clearAway(key);
      await new Promise((resolve) => io.close(() => resolve()));
    },
  };
}

module.exports = { createRealtime, parseArg };
