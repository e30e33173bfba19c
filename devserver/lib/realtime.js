'use strict';
// The live match channel: one Socket.IO namespace per game ("/" + game id). Each side has an
// outbox of unacknowledged messages; "confirmAck" removes the oldest of an action and
// "fetchUnsentMsg" sends them again.
//
// The game client asks for a Socket.IO acknowledgement of every emit and adds its channel's
// sequence number as one more argument, and sends the emits again that a lost connection left
// unacknowledged. Every emit is acknowledged once handled; per side the highest sequence number
// handled is kept (with the channel named in the connect packet's auth), and a repeat is
// acknowledged again but not handled a second time.
const { Server } = require('socket.io');
const { compressJson } = require('./payload');
const { HttpError } = require('./errors');

const GAME_NAMESPACE = /^\/[0-9]{1,12}$/;
const SIDES = ['a', 'b'];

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

function createRealtime({ httpServer, games, catalogue, options, log }) {
  const io = new Server(httpServer, { serveClient: false, cors: { origin: false } });
  const sessions = new Map(); // game id -> { sides: { a: {...}, b: {...} } }

  function session(gameId) {
    let s = sessions.get(gameId);
    if (!s) {
      s = { sides: {} };
      for (const side of SIDES) s.sides[side] = { sockets: new Set(), outbox: [], joined: false, sink: null, seen: null };
      sessions.set(gameId, s);
    }
    return s;
  }

  function wire(message) {
    return options.messageFormat === 'string' ? JSON.stringify(message) : message;
  }

  function send(sideState, message) {
    if (sideState.sink) {
      sideState.sink(message);
      return;
    }
    for (const socket of sideState.sockets) socket.emit('message', wire(message));
  }

  // Queue a message for one side and send it at once to whatever is connected.
  function deliver(gameId, side, message) {
    const sideState = session(gameId).sides[side];
    if (!sideState.sink) sideState.outbox.push(message);
    send(sideState, message);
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

  function checkIdentity(game, msg, needUser) {
    if (msg.gameId !== game.id) throw new HttpError(400, 'gameId does not match the channel');
    if (msg.side !== 'a' && msg.side !== 'b') throw new HttpError(400, 'side must be "a" or "b"');
    if (needUser && msg.userId !== game.sides[msg.side].user) throw new HttpError(403, 'userId is not that side of the game');
    return msg.side;
  }

  // One client action, from a socket or from an in-process bot. Returns the side it acted for.
  // onSide(side) runs once the message has shown which side it speaks for, before any reply.
  function handle(gameId, knownSide, event, msg, onSide = () => {}) {
    const game = games.get(gameId);
    if (!game || game.mode !== 'live') throw new HttpError(404, 'game is not live');
    const s = session(gameId);
    switch (event) {
      case 'joinGame': {
        const side = checkIdentity(game, msg, true);
        onSide(side);
        s.sides[side].joined = true;
        if (side === 'b') games.accept(game);
        deliver(gameId, side, { action: 'confirm_start_game' });
        return side;
      }
      case 'confirmStartGame': {
        const side = checkIdentity(game, msg, true);
        onSide(side);
        deliver(gameId, side, loadGameData(game));
        return side;
      }
      case 'startGame': {
        const side = checkIdentity(game, msg, true);
        onSide(side);
        if (game.status === 'playing') {
          deliver(gameId, side, { action: 'start_game' });
        } else if (game.status === 'waiting' && games.markStarted(game, side)) {
          for (const x of SIDES) deliver(gameId, x, { action: 'start_game' });
        }
        return side;
      }
      case 'startSyncTime': {
        if (msg.gameId !== game.id) throw new HttpError(400, 'gameId does not match the channel');
        const side = msg.side;
        if (knownSide && side !== knownSide) throw new HttpError(403, 'side does not match this connection');
        games.roundStart({ gameId, side });
        onSide(side);
        return side;
      }
      case 'message': {
        if (msg.action !== 'sync_jawaban') throw new HttpError(400, 'unknown message action');
        const { jawaban, time, isHost } = msg;
        if (typeof jawaban !== 'string' || jawaban.length > 500) throw new HttpError(400, 'jawaban must be a text');
        if (typeof time !== 'number' || !Number.isFinite(time) || time < 0 || time > 60) throw new HttpError(400, 'time must be seconds');
        if (typeof isHost !== 'boolean') throw new HttpError(400, 'isHost must be true or false');
        const side = knownSide || (isHost ? 'a' : 'b');
        if ((side === 'a') !== isHost) throw new HttpError(403, 'isHost does not match this connection');
        onSide(side);
        games.relayTime({ gameId, side, seconds: time });
        const other = side === 'a' ? 'b' : 'a';
        deliver(gameId, other, { action: 'sync_jawaban', jawaban, time, isHost });
        return side;
      }
      case 'confirmAck': {
        if (!knownSide) return null;
        if (typeof msg.action !== 'string') throw new HttpError(400, 'action must be a text');
        const outbox = s.sides[knownSide].outbox;
        const i = outbox.findIndex((m) => m.action === msg.action);
        if (i !== -1) outbox.splice(i, 1);
        return knownSide;
      }
      case 'fetchUnsentMsg': {
        if (!knownSide) return null;
        if (typeof msg.action !== 'string') throw new HttpError(400, 'action must be a text');
        const sideState = s.sides[knownSide];
        for (const m of sideState.outbox) if (msg.action === 'all' || m.action === msg.action) send(sideState, m);
        return knownSide;
      }
      default:
        throw new HttpError(400, 'unknown event');
    }
  }

  function attach(socket, gameId, side) {
    const s = session(gameId);
    for (const x of SIDES) s.sides[x].sockets.delete(socket);
    s.sides[side].sockets.add(socket);
    socket.data.side = side;
  }

  // A socket that arrives without naming itself takes the one side that has joined before and
  // has no connection now, so a reconnecting client is the same side.
  function inferSide(gameId, socket) {
    const s = session(gameId);
    const free = SIDES.filter((x) => s.sides[x].joined && !s.sides[x].sink && s.sides[x].sockets.size === 0);
    if (free.length === 1) attach(socket, gameId, free[0]);
  }

  // The side an emit speaks for before it is handled: the socket's, else the one it names.
  function claimedSide(socket, event, msg) {
    if (socket.data.side) return socket.data.side;
    if (SIDES.includes(msg.side)) return msg.side;
    if (event === 'message' && typeof msg.isHost === 'boolean') return msg.isHost ? 'a' : 'b';
    return null;
  }

  function isRepeat(gameId, side, channel, sequence) {
    const s = sessions.get(gameId);
    const seen = side && s ? s.sides[side].seen : null;
    return seen !== null && seen.channel === channel && sequence <= seen.highest;
  }

  // A new channel of the side starts its numbers again.
  function handled(gameId, side, channel, sequence) {
    if (!SIDES.includes(side)) return;
    const sideState = session(gameId).sides[side];
    const seen = sideState.seen;
    if (seen === null || seen.channel !== channel) {
      sideState.seen = { channel, highest: sequence };
    } else if (sequence > seen.highest) {
      seen.highest = sequence;
    }
  }

  const games_ns = io.of(GAME_NAMESPACE);
  games_ns.use((socket, next) => {
    const gameId = socket.nsp.name.slice(1);
    const game = games.get(gameId);
    if (!game || game.mode !== 'live' || !['waiting', 'playing', 'finished'].includes(game.status)) {
      next(new Error('game is not live'));
      return;
    }
    next();
  });
  games_ns.on('connection', (socket) => {
    const gameId = socket.nsp.name.slice(1);
    const game = games.get(gameId);
    const auth = socket.handshake.auth || {};
    if (SIDES.includes(auth.side) && game && auth.userId === game.sides[auth.side].user) {
      attach(socket, gameId, auth.side);
    } else {
      inferSide(gameId, socket);
    }
    const events = ['joinGame', 'confirmStartGame', 'startGame', 'startSyncTime', 'message', 'confirmAck', 'fetchUnsentMsg'];
    const channel = typeof auth.channel === 'string' ? auth.channel.slice(0, 64) : null;
    for (const event of events) {
      socket.on(event, (...args) => {
        const ack = typeof args[args.length - 1] === 'function' ? args.pop() : () => {};
        const [arg, seq] = args;
        const sequence = Number.isSafeInteger(seq) && seq > 0 ? seq : null;
        const msg = parseArg(arg);
        if (!msg) {
          sendError(socket, `${event}: argument must be a JSON object`);
          ack();
          return;
        }
        if (!socket.data.side && (event === 'confirmAck' || event === 'fetchUnsentMsg')) inferSide(gameId, socket);
        if (sequence !== null && isRepeat(gameId, claimedSide(socket, event, msg), channel, sequence)) {
          ack();
          return;
        }
        let side = null;
        try {
          side = handle(gameId, socket.data.side || null, event, msg, (known) => {
            if (socket.data.side !== known) attach(socket, gameId, known);
          });
        } catch (err) {
          side = claimedSide(socket, event, msg);
          if (err instanceof HttpError) {
            sendError(socket, `${event}: ${err.message}`);
          } else {
            log(`realtime ${event} failed: ${err.message}`);
            sendError(socket, `${event}: internal error`);
          }
        }
        if (sequence !== null) handled(gameId, side, channel, sequence);
        ack();
      });
    }
    socket.on('disconnect', () => {
      const s = sessions.get(gameId);
      if (!s) return;
      for (const x of SIDES) s.sides[x].sockets.delete(socket);
    });
  });

  return {
    io,
    deliver,
    handle,
    // An in-process player takes a side: its messages go to the sink and need no acknowledgement.
    attachSink(gameId, side, sink) {
      session(gameId).sides[side].sink = sink;
      session(gameId).sides[side].joined = true;
    },
    outbox(gameId, side) {
      return session(gameId).sides[side].outbox.slice();
    },
    closeChannel(gameId) {
      const s = sessions.get(gameId);
      if (!s) return;
      for (const x of SIDES) {
        for (const socket of s.sides[x].sockets) socket.disconnect(true);
        s.sides[x].sink = null;
      }
      sessions.delete(gameId);
    },
    async close() {
      await new Promise((resolve) => io.close(() => resolve()));
    },
  };
}

module.exports = { createRealtime, parseArg };
