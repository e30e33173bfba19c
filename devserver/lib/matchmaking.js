'use strict';
// Random opponents: players who ask for an opponent on a subtopic wait in that subtopic's queue
// and are paired first come, first served into an ordinary live game; a player still alone after
// the time limit gets a bot of about their level in the subtopic.
//
// A search is answered by long poll. Each request waits at most `matchPollMs` (below the game
// client's HTTP read time-out) and then answers {"status":"waiting"}; the client asks again and
// its search goes on where it was: same place in the queue, same start for the bot's time limit.
// Between two polls the search keeps its place for `matchRejoinMs` but is not paired, as there
// is no request to answer. A cancel, a dropped request or a search that does not come back
// leaves the queue; a second request of the same player ends the first one ("replaced").
//
// The queue is a table of the store (match_queue), so that every server process pairs from the
// one queue. A request's transaction queues its search and pairs it with one that waits; a
// search it could not pair looks again in a transaction of its own after the commit (searches
// queued at the same time do not see each other before). Nothing locks a whole subtopic, and
// a pairing holding its own row waits for no other search's row: it takes the earliest other
// waiting search whose row no other transaction holds (SKIP LOCKED); when the only ones waiting
// are held and the earliest came before it, it lets its own go, waits for that one's holder
// (which pairs it, or lets it go) and looks again; a later one looks again itself. A search
// row names the process and request that waits on it (holder); an answer for a request that
// another process holds goes through the hub ("match"). The timers of a search (the poll's
// end, the bot's time, the place kept between polls) run in the process that holds its
// current request.
const crypto = require('node:crypto');
const { HttpError, badRequest } = require('./errors');
const { getLevel } = require('./levels');

// "Rina Wulandari" -> "Rina W.", the game's own short form of a name.
function shortName(fullName) {
  const words = String(fullName).split(' ').filter(Boolean);
  if (words.length < 2) return words[0] || '';
  return `${words[0]} ${words[words.length - 1][0]}.`;
}

function createMatchmaking({ games, users, bots, botIds, catalogue, store, hub, rng, now = Date.now, options, log, processId }) {
  const waiters = new Map(); // holder -> { userId, respond, timers: [] }
  const rejoinTimers = new Map(); // user id -> timeout (places kept between two polls, held here)
  const holderOf = (token) => `${processId}|${token}`;

  function timer(ms, fn) {
    const t = setTimeout(
      store.detach(() => store.tx(fn).catch((err) => log(`matchmaking step failed: ${err.message}`))),
      ms,
    );
    t.unref();
    return t;
  }

  function detach(holder) {
    const w = waiters.get(holder);
    if (!w) return null;
    waiters.delete(holder);
    for (const t of w.timers) clearTimeout(t);
    return w;
  }

  // Answers the request of a holder (here or in another process) once the change is committed.
  function answer(holder, body) {
    if (waiters.has(holder)) {
      const w = detach(holder);
      w.respond(body);
    } else {
      store.afterCommit(() => hub.publish('match', { holder, body }));
    }
  }

  hub.subscribe('match', (event) => {
    if (!event || typeof event.holder !== 'string' || !waiters.has(event.holder)) return;
    const w = detach(event.holder);
    w.respond(event.body);
  });

  const row = (userId) => store.get(`SELECT * FROM match_queue WHERE player_id = ?${store.forUpdate}`, [userId]);
  const waitedOf = (search) => Math.round(now() - search.started_at) / 1000;

  const foundBody = async (search, game, side, opponentId, opponentName) => ({
    status: 'found',
    gameId: game.id,
    side,
    userIdLawan: opponentId,
    namaLawan: opponentName,
    pangkatLawan: await users.titleIn(opponentId, game.topic),
    waited: waitedOf(search),
  });

  async function found(search, game, side, opponentId, opponentName) {
    await store.run('UPDATE match_queue SET game_id = ?, side = ?, waiting_until = 0 WHERE player_id = ?', [Number(game.id), side, search.player_id]);
    answer(search.holder, await foundBody(search, game, side, opponentId, opponentName));
  }

  // The pairing of a search that ended in a game nobody has started yet (its answer may not have
  // reached the player, who asks again), as it was answered; else null.
  async function pairedBefore(search, subtopicName) {
    if (search.game_id === null || search.subtopic !== subtopicName) return null;
    const game = await games.get(String(search.game_id));
    if (!game || game.mode !== 'live' || game.status !== 'waiting' || game.started.a || game.started.b) return null;
    const side = search.side;
    const opponentId = game.sides[side === 'a' ? 'b' : 'a'].user;
    if (game.sides[side].user !== search.player_id || !opponentId) return null;
    let name = game.hostName;
    if (side === 'a') {
      const theirs = await store.get('SELECT name, game_id FROM match_queue WHERE player_id = ?', [opponentId]);
      const user = theirs && theirs.game_id === search.game_id ? null : await users.get(opponentId);
      name = user ? shortName(user.name) : theirs ? theirs.name : '';
    }
    return foundBody(search, game, side, opponentId, name);
  }

  // The first to wait is the host, side "a".
  async function pair(first, second) {
    const subtopic = { name: first.subtopic, questions: catalogueQuestions(first.subtopic) };
    const game = await games.challenge({ subtopic, userId: first.player_id, shortName: first.name, opponentId: second.player_id, live: true });
    await found(first, game, 'a', second.player_id, second.name);
    await found(second, game, 'b', first.player_id, first.name);
  }

  const subtopics = new Map(catalogue.subtopics().map((sub) => [sub.name, sub]));
  function catalogueQuestions(name) {
    return subtopics.get(name).questions;
  }

  async function levelIn(userId, subtopic) {
    const user = await users.get(userId);
    return getLevel(user ? user.topicXp[subtopic] || 0 : 0);
  }

  // The bot whose level in the subtopic is nearest the player's; a draw is settled by the seed.
  async function chooseBot(userId, subtopic) {
    const level = await levelIn(userId, subtopic);
    let best = [];
    let bestGap = Infinity;
    for (const id of botIds) {
      const gap = Math.abs((await levelIn(id, subtopic)) - level);
      if (gap < bestGap) {
        best = [id];
        bestGap = gap;
      } else if (gap === bestGap) {
        best.push(id);
      }
    }
    return best.length > 0 ? rng.pick(best) : null;
  }

  async function giveBot(search) {
    const botId = await chooseBot(search.player_id, search.subtopic);
    if (!botId) return;
    const subtopic = { name: search.subtopic, questions: catalogueQuestions(search.subtopic) };
    const game = await games.challenge({ subtopic, userId: search.player_id, shortName: search.name, opponentId: botId, live: true });
    bots.acceptLive(game.id);
    await found(search, game, 'a', botId, shortName((await users.get(botId)).name));
  }

  // Pairs the search (its row locked) with the earliest other search of its subtopic that has a
  // request waiting and that no other transaction has locked. Returns 'paired', 'alone', or,
  // when all that wait are locked, the earliest of them if it came before this one. A search
  // that came later looks again itself once its lock goes, so two searches that lock themselves
  // at the same moment do not both let go and look again in step, over and over.
  const others = 'FROM match_queue WHERE subtopic = ? AND player_id <> ? AND game_id IS NULL AND waiting_until > ? ORDER BY seq LIMIT 1';
  const skipLocked = store.forUpdate ? `${store.forUpdate} SKIP LOCKED` : '';
  async function tryPair(search) {
    const args = [search.subtopic, search.player_id, now()];
    const other = await store.get(`SELECT * ${others}${skipLocked}`, args);
    if (!other) {
      const held = await store.get(`SELECT player_id, seq ${others}`, args);
      return held && held.seq < search.seq ? held : 'alone';
    }
    if (other.seq < search.seq) await pair(other, search);
    else await pair(search, other);
    return 'paired';
  }

  // The pairing of a request's search, after the transaction that queued it. When the searches
  // that wait are all locked and the earliest came before it, it waits for that one's lock,
  // holding none of its own (so that no two pairings wait for each other), and looks again.
  function pairLater(userId, holder) {
    const step = async () => {
      const s = await row(userId);
      if (!s || s.holder !== holder || s.game_id !== null || !(s.waiting_until > now())) return null;
      const result = await tryPair(s);
      return typeof result === 'object' ? result.player_id : null;
    };
    (async () => {
      for (let held = await store.tx(step); held !== null; held = await store.tx(step)) {
        await store.tx(() => store.get(`SELECT 1 AS x FROM match_queue WHERE player_id = ?${store.forUpdate}`, [held]));
      }
    })().catch((err) => log(`matchmaking step failed: ${err.message}`));
  }

  function keepPlace(userId, holder) {
    clearTimeout(rejoinTimers.get(userId));
    const t = setTimeout(store.detach(() => {
      rejoinTimers.delete(userId);
      store
        .run('DELETE FROM match_queue WHERE player_id = ? AND holder = ? AND game_id IS NULL AND waiting_until = 0', [userId, holder])
        .catch((err) => log(`matchmaking step failed: ${err.message}`));
    }), options.matchRejoinMs);
    t.unref();
    rejoinTimers.set(userId, t);
  }

  // The timers of the request a holder waits on: the poll's end and the bot's time.
  function armWaiter(holder, search) {
    const w = waiters.get(holder);
    const current = async () => {
      const s = await row(search.player_id);
      return s && s.holder === holder && s.game_id === null ? s : null;
    };
    w.timers.push(
      timer(options.matchPollMs, async () => {
        const s = await current();
        if (!s) return;
        await store.run('UPDATE match_queue SET waiting_until = 0 WHERE player_id = ?', [s.player_id]);
        answer(holder, { status: 'waiting', waited: waitedOf(s) });
        store.afterCommit(() => keepPlace(s.player_id, holder));
      }),
    );
    const botDue = search.started_at + options.matchBotAfterMs - now();
    w.timers.push(
      timer(Math.max(0, botDue), async () => {
        const s = await current();
        if (s) await giveBot(s);
      }),
    );
  }

  return {
    // One request of a search. respond(body) is called exactly once, unless the request is
    // dropped first; the returned drop() is for the request's connection closing early.
    async search({ userId, shortName: name, subtopic }, respond) {
      if (botIds.includes(userId)) throw badRequest('a bot does not look for opponents');
      await store.lockKey(`match-player:${userId}`);
      let search = await row(userId);
      const again = search && (await pairedBefore(search, subtopic.name));
      if (again) {
        respond(again);
        return { drop() {} };
      }
      if (search && search.game_id === null && search.waiting_until > 0) answer(search.holder, { status: 'replaced' });
      if (search && (search.subtopic !== subtopic.name || search.game_id !== null)) {
        await store.run('DELETE FROM match_queue WHERE player_id = ?', [userId]);
        search = null;
      }
      const token = crypto.randomBytes(8).toString('hex');
      const holder = holderOf(token);
      const until = now() + options.matchPollMs;
      if (!search) {
        const waiting = (await store.get('SELECT count(*) AS n FROM match_queue WHERE game_id IS NULL')).n;
        if (waiting >= options.matchQueueCap) throw new HttpError(503, 'too many players are waiting for an opponent');
        const seq = await store.take('next_search');
        await store.run(
          'INSERT INTO match_queue (player_id, subtopic, name, seq, started_at, waiting_until, holder) VALUES (?, ?, ?, ?, ?, ?, ?)',
          [userId, subtopic.name, name, seq, now(), until, holder],
        );
      } else {
        await store.run('UPDATE match_queue SET name = ?, waiting_until = ?, holder = ? WHERE player_id = ?', [name, until, holder, userId]);
      }
      search = await row(userId);
      waiters.set(holder, { userId, respond, timers: [] });
      store.afterCommit(() => clearTimeout(rejoinTimers.get(userId)));
      if (now() - search.started_at >= options.matchBotAfterMs) {
        await giveBot(search);
      } else if ((await tryPair(search)) !== 'paired') {
        // A search queued at the same time by another transaction was not seen: once both are
        // committed, the later one's look of its own sees the other.
        store.afterCommit(() => {
          if (!waiters.has(holder)) return;
          armWaiter(holder, search);
          pairLater(userId, holder);
        });
      }
      return {
        drop() {
          if (!detach(holder)) return;
          store
            .run('DELETE FROM match_queue WHERE player_id = ? AND holder = ? AND game_id IS NULL', [userId, holder])
            .catch((err) => log(`matchmaking step failed: ${err.message}`));
        },
      };
    },

    // Ends the player's search. A game it made that the player may not have heard of (its
    // answer crossed the cancel) is cancelled too, while it has not started.
    async cancel(userId) {
      const search = await row(userId);
      if (!search) return { cancelled: false, gameCancelled: false };
      await store.run('DELETE FROM match_queue WHERE player_id = ?', [userId]);
      if (search.game_id === null) {
        if (search.waiting_until > 0) answer(search.holder, { status: 'cancelled' });
        store.afterCommit(() => clearTimeout(rejoinTimers.get(userId)));
        return { cancelled: true, gameCancelled: false };
      }
      const gameId = String(search.game_id);
      const game = await games.get(gameId);
      if (game && game.status === 'waiting' && !game.started.a && !game.started.b) {
        await games.cancel({ gameId, subtopic: { name: game.topic }, userId });
        return { cancelled: true, gameCancelled: true };
      }
      return { cancelled: false, gameCancelled: false };
    },

    // Who waits, per subtopic, in queue order.
    async waiting() {
      const out = {};
      for (const r of await store.all('SELECT player_id, subtopic FROM match_queue WHERE game_id IS NULL ORDER BY seq')) {
        (out[r.subtopic] || (out[r.subtopic] = [])).push(r.player_id);
      }
      return out;
    },

    // Searches that ended in a game long ago go.
    async sweep() {
      await store.run('DELETE FROM match_queue WHERE game_id IS NOT NULL AND started_at < ?', [now() - 10 * 60 * 1000]);
    },

    stop() {
      for (const holder of [...waiters.keys()]) detach(holder);
      for (const t of rejoinTimers.values()) clearTimeout(t);
      rejoinTimers.clear();
    },
  };
}

// The two endpoints, added to the game server's router with its parameter checks and envelope:
// post(path, (req, values) => reply) and postWaiting(path, (req, values, respond) => drop).
function addMatchmakingRoutes({ post, postWaiting, matchmaking, authorise, reply }) {
  postWaiting('/matchmaking/topic/:subtopic/player/:userId/name/:name/search', async (req, { subtopic, userId, name }, respond) => {
    await authorise(req, userId);
    return (await matchmaking.search({ userId, shortName: name, subtopic }, respond)).drop;
  });

  post('/matchmaking/player/:userId/cancel', async (req, { userId }) => {
    await authorise(req, userId);
    return reply(userId, { success: true, ...(await matchmaking.cancel(userId)) });
  });
}

module.exports = { createMatchmaking, addMatchmakingRoutes, shortName };
