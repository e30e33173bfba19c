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
// The player's count holds over all server processes; the address's is kept in each process
// (in the cluster HAProxy caps an address's connections in front of them all), and so is the
// event rate over a player's sockets.
// The "/" namespace, and any that is not a game's, takes nobody, and a connection that has no
// namespace left after a refused handshake is closed at once; one that never asks for one goes
// after `connectTimeoutMs`. A socket naming a channel of its side that a newer one replaced is
// refused.
//
// A socket joins its side's room of the game's namespace. With several server processes the
// Redis adapter carries a message to the room whichever process holds its sockets; a process
// that holds none of the game's sockets publishes through the Redis emitter. What was published
// while the adapter had lost Redis is sent again from the outboxes once it is back. The events of one
// socket are handled in the order they came, each as one transaction that first locks the game
// (but for "confirmAck", which changes no game).
//
// A side of a live match that has no socket for `departureMs` (15 s) while the match is played
// has left: the game ends as its forfeit (games.forfeit) and the side that stayed gets
// "opponent_left". A side counts as away from its last socket's disconnect, from the start of
// the match when it has none then, and from the server's start for the games in play; a bot's
// side never is. When both sides are away nobody wins yet: the first one to come back wins once
// the other has been away that long. A side's sockets are a live key of the hub, so that a
// process judges a departure by the sockets every process holds.
const { Server } = require('socket.io');
const { compressJson } = require('./payload');
const { HttpError } = require('./errors');
const { createGauge } = require('./limits');
const { clientAddress } = require('./address');

const RETIRED_CHANNELS_KEPT = 32;
const PACKED_QUESTIONS_KEPT = 1024;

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

// Options beyond the settings: emitter, a Redis emitter for games with no socket here (null in
// one process); toSink(gameId, side, message), the delivery to an in-process player's side;
// hub, which tells the processes where a side's sockets are; channelHeld(gameId), told of each
// socket let in (its process then asks to own the game).
function createRealtime({ httpServer, games, catalogue, store, hub, tokenOwner, inProcess, toSink, channelHeld = () => {}, emitter = null, adapter = null, metrics = null, options, log, now = Date.now }) {
  const io = new Server(httpServer, {
    serveClient: false,
    cors: { origin: false },
    maxHttpBufferSize: 16 * 1024,
    cleanupEmptyChildNamespaces: true,
    connectTimeout: options.connectTimeoutMs,
    ...(adapter ? { adapter } : {}),
  });
  const playerRate = hub.sharedBuckets('events', { rate: options.playerEventRate, burst: options.playerEventBurst, now });
  const perPlayer = hub.sharedGauge('sockets', options.socketsPerPlayer);
  const perAddress = createGauge(options.socketsPerAddress || Infinity);
  const departureMs = options.departureMs ?? 15000;
  const away = new Map(); // "id:side" -> { since, timer } of a side of a live game with no socket
  const overflowed = new Set(); // "id:side" of outboxes that have dropped messages (logged once)
  const sql = {
    // Returns how many messages of the side were queued before this one (PostgreSQL's subquery
    // does not see the new row, SQLite's does: counting those below its id agrees in both).
    queue: `INSERT INTO outbox (game_id, side, action, message) VALUES (?, ?, ?, ?)
      RETURNING (SELECT count(*) FROM outbox AS q WHERE q.game_id = outbox.game_id AND q.side = outbox.side AND q.id < outbox.id) AS before`,
    dropOldest: 'DELETE FROM outbox WHERE id IN (SELECT id FROM outbox WHERE game_id = ? AND side = ? ORDER BY id LIMIT ?)',
    acknowledge: 'DELETE FROM outbox WHERE id = (SELECT id FROM outbox WHERE game_id = ? AND side = ? AND action = ? ORDER BY id LIMIT 1)',
    all: 'SELECT message FROM outbox WHERE game_id = ? AND side = ? ORDER BY id LIMIT ?',
    ofAction: 'SELECT message FROM outbox WHERE game_id = ? AND side = ? AND action = ? ORDER BY id LIMIT ?',
    clearGame: 'DELETE FROM outbox WHERE game_id = ?',
    seen: 'SELECT channel, highest FROM channel_seen WHERE game_id = ? AND side = ?',
    setSeen: `INSERT INTO channel_seen (game_id, side, channel, highest) VALUES (?, ?, ?, ?)
      ON CONFLICT (game_id, side) DO UPDATE SET channel = excluded.channel, highest = excluded.highest`,
    // Raises the highest number of the same channel (or keeps a side's first); no change: a
    // repeat, or a new channel.
    advanceSeen: `INSERT INTO channel_seen (game_id, side, channel, highest) VALUES (?, ?, ?, ?)
      ON CONFLICT (game_id, side) DO UPDATE SET highest = excluded.highest
      WHERE channel_seen.channel IS NOT DISTINCT FROM excluded.channel AND channel_seen.highest < excluded.highest`,
    clearSeen: 'DELETE FROM channel_seen WHERE game_id = ?',
    retire: 'INSERT INTO channel_retired (game_id, side, channel) VALUES (?, ?, ?) ON CONFLICT (game_id, side, channel) DO NOTHING',
    keepRetired: `DELETE FROM channel_retired WHERE game_id = ? AND side = ? AND id NOT IN
      (SELECT id FROM channel_retired WHERE game_id = ? AND side = ? ORDER BY id DESC LIMIT ${RETIRED_CHANNELS_KEPT})`,
    isRetired: 'SELECT 1 AS x FROM channel_retired WHERE game_id = ? AND side = ? AND channel = ?',
    clearRetired: 'DELETE FROM channel_retired WHERE game_id = ?',
    ended: `SELECT DISTINCT o.game_id AS id FROM outbox o JOIN games g ON g.id = o.game_id
      WHERE g.status != 'waiting' AND g.status != 'playing' AND coalesce(g.finished_at, 0) < ?`,
  };

  function wire(message) {
    return options.messageFormat === 'string' ? JSON.stringify(message) : message;
  }

  // The game's namespace in this process, if some socket of it is here. (io.of() would make one;
  // Socket.IO has no other look-up, so its own table is read.)
  const localNamespace = (gameId) => io._nsps.get(`/${gameId}`) || null;

  // A socket that cannot take what it is sent goes, with one line.
  function cutIfBehind(socket) {
    if (socket.disconnected || unsentBytes(socket) <= options.sendBufferCap) return;
    const { gameId, side } = socket.data;
    log(`realtime: game ${gameId} side ${side} does not read what it is sent (over ${options.sendBufferCap} bytes unsent); disconnected`);
    socket.disconnect(true);
  }

  function sendTo(socket, message) {
    if (socket.disconnected) return;
    socket.emit('message', wire(message));
    cutIfBehind(socket);
  }

  function emitToSide(gameId, side, message) {
    const nsp = localNamespace(gameId);
    if (nsp) {
      nsp.to(side).emit('message', wire(message));
      for (const id of nsp.adapter.rooms.get(side) || []) {
        const socket = nsp.sockets.get(id);
        if (socket) cutIfBehind(socket);
      }
    } else if (emitter) {
      emitter.of(`/${gameId}`).to(side).emit('message', wire(message));
    }
  }

  function disconnectGame(gameId) {
    const nsp = localNamespace(gameId);
    if (nsp) nsp.disconnectSockets(true);
    else if (emitter) emitter.of(`/${gameId}`).disconnectSockets(true);
  }

  function sideIsInProcess(game, side) {
    return Boolean(game) && inProcess(game.sides[side].user);
  }

  // Queues a message for one side (an in-process player's side queues nothing) and sends it to
  // whatever is connected once the change is committed.
  async function deliver(gameId, side, message) {
    await store.tx(async () => {
      const game = await games.get(gameId);
      if (sideIsInProcess(game, side)) {
        store.afterCommit(() => toSink(gameId, side, message));
        return;
      }
      const id = Number(gameId);
      const { before } = await store.get(sql.queue, [id, side, message.action, JSON.stringify(message)]);
      const excess = Number(before) + 1 - options.outboxCap;
      if (excess > 0) {
        await store.run(sql.dropOldest, [id, side, excess]);
        const key = `${gameId}:${side}`;
        if (!overflowed.has(key)) {
          overflowed.add(key);
          log(`realtime: the outbox of game ${gameId} side ${side} is full (${options.outboxCap}); the oldest messages are dropped`);
        }
      }
      store.afterCommit(() => emitToSide(gameId, side, message));
    });
  }

  async function queued(gameId, side, action) {
    const rows =
      action === 'all'
        ? await store.all(sql.all, [Number(gameId), side, options.outboxCap])
        : await store.all(sql.ofAction, [Number(gameId), side, action, options.outboxCap]);
    return rows.map((row) => JSON.parse(row.message));
  }

  function sendError(socket, text) {
    socket.emit('message', wire({ action: 'error', error: text }));
  }

  // The compressed questions of the games last loaded (both sides of a match load the same).
  const packedQuestions = new Map();
  function questionsOf(game) {
    const key = game.questionIds.join(',');
    let packed = packedQuestions.get(key);
    if (packed === undefined) {
      packed = compressJson(game.questionIds.map((id) => catalogue.question(id)));
      packedQuestions.set(key, packed);
      if (packedQuestions.size > PACKED_QUESTIONS_KEPT) packedQuestions.delete(packedQuestions.keys().next().value);
    }
    return packed;
  }

  function loadGameData(game) {
    return {
      action: 'load_game_data',
      'id-a': game.sides.a.user,
      'id-b': game.sides.b.user,
      topic: game.topic,
      soal: questionsOf(game),
    };
  }

  function checkIdentity(game, side, msg) {
    if (msg.gameId !== game.id) throw new HttpError(400, 'gameId does not match the channel');
    if (msg.side !== side) throw new HttpError(403, 'side is not this connection\'s side');
    if (msg.userId !== game.sides[side].user) throw new HttpError(403, 'userId is not this connection\'s player');
  }

  // One client action of a side, from a socket or from an in-process bot, as one change.
  // Returns the messages to send again ("fetchUnsentMsg"), else an empty list.
  function handle(gameId, side, event, msg) {
    return store.tx(async () => {
      // An acknowledgement changes no game: the outbox's rows alone order it.
      if (event === 'confirmAck') {
        if (typeof msg.action !== 'string') throw new HttpError(400, 'action must be a text');
        await store.run(sql.acknowledge, [Number(gameId), side, msg.action]);
        return [];
      }
      const game = await games.get(gameId);
      if (!game || game.mode !== 'live') throw new HttpError(404, 'game is not live');
      switch (event) {
        case 'joinGame':
          checkIdentity(game, side, msg);
          if (side === 'b') games.accept(game);
          await deliver(gameId, side, { action: 'confirm_start_game' });
          // A host who joins after the decline learns of it at once.
          if (game.status === 'declined' && side === 'a') await deliver(gameId, side, { action: 'challenge_declined' });
          return [];
        case 'confirmStartGame':
          checkIdentity(game, side, msg);
          await deliver(gameId, side, loadGameData(game));
          return [];
        case 'startGame':
          checkIdentity(game, side, msg);
          if (game.status === 'playing') {
            await deliver(gameId, side, { action: 'start_game' });
          } else if (game.status === 'waiting' && games.markStarted(game, side)) {
            for (const x of SIDES) await deliver(gameId, x, { action: 'start_game' });
            store.afterCommit(() => {
              for (const x of SIDES) markAway(gameId, x).catch((err) => log(`realtime: ${err.message}`));
            });
          }
          return [];
        case 'startSyncTime':
          if (msg.gameId !== game.id) throw new HttpError(400, 'gameId does not match the channel');
          if (msg.side !== side) throw new HttpError(403, 'side is not this connection\'s side');
          await games.roundStart({ gameId, side, round: Number.isInteger(msg.round) && msg.round >= 0 && msg.round < 6 ? msg.round : null });
          return [];
        case 'message': {
          if (msg.action !== 'sync_jawaban') throw new HttpError(400, 'unknown message action');
          const { jawaban, time, isHost } = msg;
          if (typeof jawaban !== 'string' || jawaban.length > 500) throw new HttpError(400, 'jawaban must be a text');
          if (typeof time !== 'number' || !Number.isFinite(time) || time < 0 || time > 60) throw new HttpError(400, 'time must be seconds');
          if (typeof isHost !== 'boolean') throw new HttpError(400, 'isHost must be true or false');
          if ((side === 'a') !== isHost) throw new HttpError(403, 'isHost does not match this connection\'s side');
          const received = process.hrtime.bigint();
          // The relay names the answer's round (older clients ignore the member), so that the
          // other side scores it for that round whenever it arrives.
          const round = await games.relayTime({ gameId, side, seconds: time, round: msg.round });
          const relay = { action: 'sync_jawaban', jawaban, time, isHost };
          await deliver(gameId, OTHER[side], round === null ? relay : { ...relay, round });
          if (metrics) store.afterCommit(() => metrics.relay.observe(Number(process.hrtime.bigint() - received) / 1e9));
          return [];
        }
        case 'fetchUnsentMsg':
          if (typeof msg.action !== 'string') throw new HttpError(400, 'action must be a text');
          return queued(gameId, side, msg.action);
        default:
          throw new HttpError(400, 'unknown event');
      }
    });
  }

  // True when the emit was handled before; else it counts as handled (a new channel of the side
  // starts its numbers again; the channel it replaces is retired: a socket naming it again is
  // refused).
  async function seenBefore(gameId, side, channel, sequence) {
    const id = Number(gameId);
    if ((await store.run(sql.advanceSeen, [id, side, channel, sequence])).changes > 0) return false;
    const seen = await store.get(sql.seen, [id, side]);
    if (seen && seen.channel === channel && sequence <= seen.highest) return true;
    if (seen && seen.channel !== channel && seen.channel !== null) {
      await store.run(sql.retire, [id, side, seen.channel]);
      await store.run(sql.keepRetired, [id, side, id, side]);
    }
    await store.run(sql.setSeen, [id, side, channel, sequence]);
    return false;
  }

  // ---- departures ---------------------------------------------------------------------------

  const presenceKey = (gameId, side) => `sockets:${gameId}:${side}`;

  async function present(gameId, side, game = null) {
    const nsp = localNamespace(gameId);
    if (nsp && (nsp.adapter.rooms.get(side)?.size ?? 0) > 0) return true;
    const g = game || (await games.get(gameId));
    if (g && inProcess(g.sides[side].user)) return true;
    return hub.anyLive([presenceKey(gameId, side)]);
  }

  function clearAway(key) {
    const entry = away.get(key);
    if (entry) clearTimeout(entry.timer);
    away.delete(key);
  }

  function inPlay(game) {
    return Boolean(game) && game.mode === 'live' && (game.status === 'waiting' || game.status === 'playing');
  }

  function later(fn) {
    return store.detach(() => fn().catch((err) => log(`realtime: a departure could not be judged: ${err.message}`)));
  }

  // The side has no socket from `since` on; its departure is judged departureMs later.
  async function markAway(gameId, side, since = now()) {
    const key = `${gameId}:${side}`;
    const game = await games.get(gameId);
    if (closed || !inPlay(game) || (await present(gameId, side, game))) return;
    const known = away.get(key);
    const start = known ? known.since : since;
    if (known) clearTimeout(known.timer);
    const timer = setTimeout(later(() => judgeDeparture(gameId, side)), Math.max(0, start + departureMs - now()));
    timer.unref();
    away.set(key, { since: start, timer });
  }

  async function judgeDeparture(gameId, side) {
    const key = `${gameId}:${side}`;
    const entry = away.get(key);
    if (!entry) return;
    clearTimeout(entry.timer);
    const game = await games.get(gameId);
    if (!inPlay(game) || (await present(gameId, side, game))) {
      clearAway(key);
      return;
    }
    // Before the match starts nobody has left a match; the start looks again.
    if (game.status !== 'playing' || !(await present(gameId, OTHER[side], game))) return;
    if (now() - entry.since < departureMs) {
      await markAway(gameId, side);
      return;
    }
    clearAway(key);
    try {
      await store.tx(async () => {
        if (await games.forfeit({ gameId, leaver: side })) {
          log(`realtime: game ${gameId} side ${side} left the match; side ${OTHER[side]} wins`);
        }
      });
    } catch (err) {
      log(`realtime: the departure of game ${gameId} side ${side} failed: ${err.message}`);
    }
  }

  // A side came back (to this process or another): its away entry goes, and the other side may
  // have been away long enough while this one was away too.
  hub.subscribe('realtime-arrived', (msg) => {
    if (!msg || typeof msg.gameId !== 'string' || !SIDES.includes(msg.side)) return;
    clearAway(`${msg.gameId}:${msg.side}`);
    if (away.has(`${msg.gameId}:${OTHER[msg.side]}`)) later(() => judgeDeparture(msg.gameId, OTHER[msg.side]))();
  });

  // The games in play when the server starts: their sides are away until they connect (looked
  // at once the server is put together: which sides are bots is known only then).
  let closed = false;
  setImmediate(
    later(async () => {
      if (closed) return;
      const rows = await store.all("SELECT id FROM games WHERE mode = 'live' AND status = 'playing'", []);
      for (const { id } of rows) for (const x of SIDES) await markAway(String(id), x);
    }),
  );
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
    const auth = socket.handshake.auth || {};
    (async () => {
      const game = await games.get(gameId);
      const withdrawn = (side) =>
        game.status === 'cancelled' || (game.status === 'declined' && side === 'b') || (game.mode !== 'live' && game.status !== 'finished');
      if (!game || (!withdrawn(null) && (game.mode !== 'live' || !OPEN_STATES.includes(game.status)))) return 'game is not live';
      const userId = typeof auth.userId === 'string' ? auth.userId : null;
      const side = userId === null ? null : games.sideOf(game, userId);
      // A bot plays its side inside the server; no socket takes it.
      if (side === null || inProcess(userId) || (await tokenOwner(auth.token)) !== userId) return 'not a player of this game';
      // Its players learn that the challenge is off; nobody else learns anything of the game.
      if (withdrawn(side)) return CANCELLED;
      const channel = typeof auth.channel === 'string' ? auth.channel.slice(0, 64) : null;
      if (channel !== null && (await store.get(sql.isRetired, [Number(gameId), side, channel]))) return 'this channel was replaced by a newer one';
      const address = clientAddress(socket.handshake.address, socket.handshake.headers['x-forwarded-for'], options);
      const releasePlayer = await perPlayer.acquire(userId);
      if (!releasePlayer) return 'too many connections of this player';
      if (!perAddress.acquire(address)) {
        releasePlayer();
        return 'too many connections from this address';
      }
      // The connection went while this was asked: no disconnect comes for a socket never let in.
      if (socket.conn.readyState !== 'open') {
        releasePlayer();
        perAddress.release(address);
        return 'connection closed';
      }
      socket.once('disconnect', () => {
        releasePlayer();
        perAddress.release(address);
      });
      socket.data.gameId = gameId;
      socket.data.userId = userId;
      socket.data.side = side;
      socket.data.channel = channel;
      return null;
    })().then(
      (refusal) => (refusal ? refuse(socket, next, refusal) : next()),
      (err) => {
        log(`realtime: handshake of game ${gameId} failed: ${err.message}`);
        refuse(socket, next, 'server busy');
      },
    );
  });

  // Any other namespace takes nobody either (and, emptied at once, keeps nothing).
  io.of(/^\/.*$/).use((socket, next) => refuse(socket, next, 'no such namespace'));

  gamesNs.on('connection', (socket) => {
    const gameId = socket.nsp.name.slice(1);
    const { side, channel } = socket.data;
    socket.join(side);
    channelHeld(gameId);
    hub.markLive(presenceKey(gameId, side)).then(() => hub.publish('realtime-arrived', { gameId, side }));
    const bucket = createBucket(options.socketEventRate, options.socketEventBurst, now);
    let cut = false;
    let chain = Promise.resolve();
    const cutOff = (why) => {
      if (cut) return;
      cut = true;
      log(`realtime: game ${gameId} side ${side} sent too many events${why}; disconnected`);
      socket.disconnect(true);
    };
    // The socket's own rate is checked at once; the player's, counted over every process, as
    // soon as the count answers (an event meanwhile is handled).
    const spend = (n) => {
      if (cut) return false;
      if (!bucket.take(n)) {
        cutOff('');
        return false;
      }
      playerRate.take(socket.data.userId, n).then((ok) => ok || cutOff(' over all sockets of its player'));
      return true;
    };

    async function onEvent(event, msg, sequence, ack) {
      let replay = [];
      let failed = false;
      try {
        replay = await store.tx(async () => {
          // The game's row lock orders this side's events against every other change of it (an
          // acknowledgement changes none: its side's channel row orders it).
          if (event !== 'confirmAck') await games.get(gameId);
          // A refused emit counts as handled too: its repeat gets no second error.
          if (sequence !== null && (await seenBefore(gameId, side, channel, sequence))) return null;
          return handle(gameId, side, event, msg);
        });
      } catch (err) {
        if (err instanceof HttpError) {
          sendError(socket, `${event}: ${err.message}`);
        } else {
          // Not acknowledged: the client sends it again.
          failed = true;
          log(`realtime ${event} failed: ${err.message}`);
          sendError(socket, `${event}: ${err.unavailable ? 'server busy, try again' : 'internal error'}`);
        }
      }
      if (failed) return;
      if (replay === null) {
        ack();
        return;
      }
      for (const m of replay) sendTo(socket, m);
      if (spend(replay.length)) ack();
    }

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
        chain = chain.then(() => onEvent(event, msg, sequence, ack));
      });
    }
    socket.on('disconnect', () => {
      hub
        .markGone(presenceKey(gameId, side))
        .then(() => markAway(gameId, side))
        .catch((err) => log(`realtime: ${err.message}`));
    });
  });

  return {
    io,
    deliver,
    handle,
    // The side's queued messages, oldest first.
    outbox: (gameId, side) => queued(gameId, side, 'all'),
    // Sockets held by this process.
    socketCount: () => io.engine.clientsCount,
    // After the adapter lost Redis and is back: what was published meanwhile never reached this
    // process, so each socket here gets its side's queued messages again (as "fetchUnsentMsg"
    // "all" would send them).
    async replayHeld() {
      for (const [name, nsp] of io._nsps) {
        if (!GAME_NAMESPACE.test(name)) continue;
        for (const socket of nsp.sockets.values()) {
          const { gameId, side } = socket.data;
          for (const m of await queued(gameId, side, 'all')) sendTo(socket, m);
        }
      }
    },
    // A game finished: its queued messages go; "game_saved", sent next, stays until acknowledged.
    async gameEnded(gameId) {
      await store.run(sql.clearGame, [Number(gameId)]);
      for (const side of SIDES) overflowed.delete(`${gameId}:${side}`);
    },
    async closeChannel(gameId) {
      await store.tx(async () => {
        await store.run(sql.clearGame, [Number(gameId)]);
        await store.run(sql.clearSeen, [Number(gameId)]);
        await store.run(sql.clearRetired, [Number(gameId)]);
        store.afterCommit(() => disconnectGame(gameId));
      });
    },
    // Messages of games that ended longer than the retention time ago go.
    async sweep() {
      await store.tx(async () => {
        for (const { id } of await store.all(sql.ended, [now() - options.outboxRetentionMs])) {
          await store.run(sql.clearGame, [id]);
          await store.run(sql.clearSeen, [id]);
          await store.run(sql.clearRetired, [id]);
        }
      });
    },
    async close() {
      closed = true;
      for (const key of [...away.keys()]) clearAway(key);
      await new Promise((resolve) => io.close(() => resolve()));
    },
  };
}

module.exports = { createRealtime, parseArg };
