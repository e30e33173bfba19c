'use strict';
// One owner per live game: the process that runs its round and save timers and its bot. The
// owner holds a lease (a row of game_leases) that it renews every `leaseRenewMs`; a lease not
// renewed for `leaseMs` (its process died or lost the database) is taken over by the next
// process that looks, which re-arms the game's timers from the stored round openings and lets
// its bot go on, as a restart does.
//
// A change of a live game committed in a process that does not own it is announced on the hub
// ("game", with the game as committed when that process knows it); so are the messages for a
// bot's side ("sink"). The owner acts on them.
//
// A process that holds a socket of a live game it does not own asks for the game ("handoff"):
// the owner moves the lease to it in one statement under the game's lock, stops its timers at
// the commit and sends it the game as committed ("handed"), from which it arms them; between the
// two nobody runs them, never two at once. A game with a bot's side stays where its bot plays.
// A "handed" that never came is made up for by the asker's next renewal, which finds the lease.
const crypto = require('node:crypto');
const os = require('node:os');

const LIVE = "mode = 'live' AND status IN ('waiting', 'playing')";

function createOwners({ store, hub, options, log, exclusive, now = Date.now }) {
  const me = `${os.hostname()}:${process.pid}:${crypto.randomBytes(4).toString('hex')}`;
  const owned = new Set();
  let games = null;
  let bots = null;
  let renewer = null;
  let scanner = null;
  let takeOvers = 0;
  let handOvers = 0;
  const asked = new Map(); // game id -> when this process asked its owner for it
  let lastRenewal = now();

  const until = () => now() + options.leaseMs;

  // The game as committed, in this process that owns it: timers from its state, the bot on.
  function act(game) {
    if (game.mode !== 'live' || !['waiting', 'playing'].includes(game.status)) {
      release(game.id);
      return;
    }
    games.armTimers(game);
    bots.changed(game);
  }

  function release(gameId) {
    if (!owned.delete(gameId)) return;
    games.release(gameId);
    bots.release(gameId);
  }

  // The game a "game" message brought, or the newer copy kept here; null when it brought none
  // that can be used.
  function adopted(event) {
    const { id, version, game } = event;
    if (!Number.isSafeInteger(version) || !game || typeof game !== 'object' || game.id !== id) return null;
    try {
      return store.adopt(version, game);
    } catch (err) {
      log(`game ${id}: the copy sent is not a game (${err.message}); read instead`);
      return null;
    }
  }

  async function reload(gameId) {
    const game = await store.loadGame(gameId, { lock: false });
    if (game && owned.has(gameId)) act(game);
  }

  // A game this process asked for is its own from here on.
  function received(event) {
    asked.delete(event.id);
    if (owned.has(event.id)) return;
    owned.add(event.id);
    const copy = adopted(event);
    if (copy) act(copy);
    else reload(event.id).catch((err) => log(`game ${event.id}: ${err.message}`));
  }

  // An ask older than a lease's term is not answered: the asker keeps waiting for an answer
  // twice that long, so a lease never moves to a process that no longer looks for it.
  async function handOver(gameId, to, at) {
    await store.tx(async () => {
      const game = await games.get(gameId);
      if (!owned.has(gameId) || !game || ['a', 'b'].some((x) => bots.isBot(game.sides[x].user))) return;
      if (now() - at > options.leaseMs) return;
      const moved = await store.run('UPDATE game_leases SET owner = ?, expires_at = ? WHERE game_id = ? AND owner = ?', [to, until(), Number(gameId), me]);
      if (moved.changes === 0) return;
      store.afterCommit(() => {
        release(gameId);
        handOvers += 1;
        const copy = store.copyOf(gameId);
        hub.publish('handed', copy ? { id: gameId, to, version: copy.version, game: copy.game } : { id: gameId, to });
      });
    });
  }

  // Takes up games whose lease ran out (in a process alone on its database: every one).
  async function takeOver() {
    const taken = await store.tx(async () => {
      await store.run(`INSERT INTO game_leases (game_id, owner, expires_at) SELECT id, ?, 0 FROM games WHERE ${LIVE}
        AND id NOT IN (SELECT game_id FROM game_leases)`, [me]);
      const rows = exclusive
        ? await store.all('UPDATE game_leases SET owner = ?, expires_at = ? WHERE owner <> ? OR expires_at < ? RETURNING game_id', [me, until(), me, now()])
        : await store.all('UPDATE game_leases SET owner = ?, expires_at = ? WHERE expires_at < ? RETURNING game_id', [me, until(), now()]);
      return rows.map((r) => String(r.game_id));
    });
    for (const gameId of taken) {
      const wasMine = owned.has(gameId);
      owned.add(gameId);
      try {
        await store.tx(async () => {
          const game = await games.get(gameId);
          if (!game || game.mode !== 'live' || !['waiting', 'playing'].includes(game.status)) {
            await store.run('DELETE FROM game_leases WHERE game_id = ?', [Number(gameId)]);
            store.afterCommit(() => release(gameId));
            return;
          }
          if (!wasMine) {
            takeOvers += 1;
            await bots.resume(game);
          }
          store.afterCommit(() => games.armTimers(game));
        });
      } catch (err) {
        log(`take-over of game ${gameId} failed: ${err.message}`);
      }
    }
    return taken.length;
  }

  // Renews this process's leases; games another process took meanwhile are let go.
  // (Only games owned before the renewal began: one claimed meanwhile is not in its answer.)
  async function renew() {
    const before = [...owned];
    const rows = await store.all('UPDATE game_leases SET expires_at = ? WHERE owner = ? RETURNING game_id', [until(), me]);
    lastRenewal = now();
    const held = new Set(rows.map((r) => String(r.game_id)));
    for (const gameId of before) if (!held.has(gameId)) release(gameId);
    for (const [gameId, at] of asked) {
      if (held.has(gameId)) received({ id: gameId });
      else if (now() - at > 2 * options.leaseMs) asked.delete(gameId);
    }
  }

  return {
    me,
    owns: (gameId) => owned.has(gameId),
    ownedCount: () => owned.size,
    takeOvers: () => takeOvers,
    handOvers: () => handOvers,
    attach(parts) {
      games = parts.games;
      bots = parts.bots;
      hub.subscribe('game', (event) => {
        if (!event || typeof event.id !== 'string' || !owned.has(event.id)) return;
        const copy = adopted(event);
        if (!copy) {
          reload(event.id).catch((err) => log(`game ${event.id}: ${err.message}`));
          return;
        }
        try {
          act(copy);
        } catch (err) {
          log(`game ${event.id}: ${err.message}`);
        }
      });
      hub.subscribe('handoff', (event) => {
        if (!event || typeof event.id !== 'string' || typeof event.to !== 'string' || !Number.isFinite(event.at)) return;
        if (event.to === me || !owned.has(event.id)) return;
        handOver(event.id, event.to, event.at).catch((err) => log(`hand-over of game ${event.id}: ${err.message}`));
      });
      hub.subscribe('handed', (event) => {
        if (event && typeof event.id === 'string' && event.to === me) received(event);
      });
      hub.subscribe('sink', (event) => {
        if (event && typeof event.gameId === 'string' && owned.has(event.gameId)) bots.message(event.gameId, event.message);
      });
    },
    // A live game made here: this process owns it from the commit on.
    async claim(game) {
      await store.run(
        'INSERT INTO game_leases (game_id, owner, expires_at) VALUES (?, ?, ?) ON CONFLICT (game_id) DO UPDATE SET owner = excluded.owner, expires_at = excluded.expires_at',
        [Number(game.id), me, until()],
      );
      store.afterCommit(() => owned.add(game.id));
    },
    // After the commit of a change to a live game; the owner is sent the game as committed when
    // this process knows it, and reads it itself when not.
    liveChanged(game) {
      if (owned.has(game.id)) {
        act(game);
        return;
      }
      const copy = store.copyOf(game.id);
      hub.publish('game', copy && copy.version === game.version ? { id: game.id, version: copy.version, game: copy.game } : { id: game.id });
    },
    // A socket of the game is held here: its owner, if another process, is asked for it.
    // (In a process alone on its store every game is its own already.)
    channelHeld(gameId) {
      if (exclusive || owned.has(gameId) || asked.has(gameId)) return;
      const at = now();
      asked.set(gameId, at);
      hub.publish('handoff', { id: gameId, to: me, at });
    },
    // A message for an in-process player's side, after its commit.
    toSink(gameId, side, message) {
      if (owned.has(gameId)) bots.message(gameId, message);
      else hub.publish('sink', { gameId, side, message });
    },
    // Games over: their leases go.
    async sweep() {
      await store.run(`DELETE FROM game_leases WHERE game_id NOT IN (SELECT id FROM games WHERE ${LIVE})`);
    },
    takeOver,
    start() {
      const guard = (what, fn) => () =>
        fn().catch((err) => {
          log(`${what}: ${err.message}`);
          // A lease not renewed for its whole term may be another process's by now.
          if (now() - lastRenewal > options.leaseMs) for (const gameId of [...owned]) release(gameId);
        });
      renewer = setInterval(guard('lease renewal', renew), options.leaseRenewMs);
      scanner = setInterval(guard('lease take-over', takeOver), options.leaseRenewMs);
      renewer.unref();
      scanner.unref();
    },
    stop() {
      clearInterval(renewer);
      clearInterval(scanner);
      owned.clear();
      asked.clear();
    },
  };
}

module.exports = { createOwners };
