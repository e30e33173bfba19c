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
const { HttpError, badRequest } = require('./errors');
const { getLevel } = require('./levels');

// "Rina Wulandari" -> "Rina W.", the game's own short form of a name.
function shortName(fullName) {
  const words = String(fullName).split(' ').filter(Boolean);
  if (words.length < 2) return words[0] || '';
  return `${words[0]} ${words[words.length - 1][0]}.`;
}

function createMatchmaking({ games, users, bots, botIds, store, rng, now = Date.now, options, log }) {
  const searches = new Map(); // user id -> search
  const queues = new Map(); // subtopic name -> searches in the order they started
  const pendingGames = new Map(); // user id -> id of the last game a search made for them
  let sequence = 0;

  function queueOf(subtopic) {
    let q = queues.get(subtopic);
    if (!q) {
      q = [];
      queues.set(subtopic, q);
    }
    return q;
  }

  function clear(timer) {
    if (timer) clearTimeout(timer);
  }

  function timer(ms, fn) {
    const t = setTimeout(() => {
      store.tx(fn).catch((err) => log(`matchmaking step failed: ${err.message}`));
    }, ms);
    t.unref();
    return t;
  }

  // Answers the request a search is waiting on, if any, and detaches it.
  function answer(search, body) {
    const waiter = search.waiter;
    if (!waiter) return;
    search.waiter = null;
    clear(waiter.pollTimer);
    waiter.respond(body);
  }

  function remove(search) {
    if (searches.get(search.userId) === search) searches.delete(search.userId);
    const q = queues.get(search.subtopic.name);
    if (q) {
      const i = q.indexOf(search);
      if (i !== -1) q.splice(i, 1);
      if (q.length === 0) queues.delete(search.subtopic.name);
    }
    clear(search.botTimer);
    clear(search.rejoinTimer);
    search.botTimer = null;
    search.rejoinTimer = null;
  }

  async function found(search, game, side, opponentId, opponentName) {
    pendingGames.set(search.userId, game.id);
    const title = await users.title(opponentId);
    answer(search, {
      status: 'found',
      gameId: game.id,
      side,
      userIdLawan: opponentId,
      namaLawan: opponentName,
      pangkatLawan: title,
      waited: Math.round(now() - search.startedAt) / 1000,
    });
  }

  // The first to wait is the host, side "a".
  async function pair(first, second) {
    remove(first);
    remove(second);
    const game = await games.challenge({
      subtopic: first.subtopic,
      userId: first.userId,
      shortName: first.name,
      opponentId: second.userId,
      live: true,
    });
    await found(first, game, 'a', second.userId, second.name);
    await found(second, game, 'b', first.userId, first.name);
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
    const botId = await chooseBot(search.userId, search.subtopic.name);
    if (!botId) return;
    remove(search);
    const game = await games.challenge({
      subtopic: search.subtopic,
      userId: search.userId,
      shortName: search.name,
      opponentId: botId,
      live: true,
    });
    bots.acceptLive(game.id);
    await found(search, game, 'a', botId, shortName((await users.get(botId)).name));
  }

  // Pairs the search with the earliest other search of its subtopic that has a request waiting.
  async function tryPair(search) {
    for (const other of queueOf(search.subtopic.name)) {
      if (other !== search && other.userId !== search.userId && other.waiter) {
        if (other.seq < search.seq) await pair(other, search);
        else await pair(search, other);
        return true;
      }
    }
    return false;
  }

  async function onBotTime(search) {
    search.botTimer = null;
    if (search.waiter) await giveBot(search);
    else search.botDue = true;
  }

  function onPollEnd(search) {
    answer(search, { status: 'waiting', waited: Math.round(now() - search.startedAt) / 1000 });
    search.rejoinTimer = timer(options.matchRejoinMs, () => remove(search));
  }

  function startSearch(userId, name, subtopic) {
    let waiting = 0;
    for (const q of queues.values()) waiting += q.length;
    if (waiting >= options.matchQueueCap) throw new HttpError(503, 'too many players are waiting for an opponent');
    const search = {
      userId,
      name,
      subtopic,
      seq: ++sequence,
      startedAt: now(),
      waiter: null,
      botTimer: null,
      rejoinTimer: null,
      botDue: false,
    };
    search.botTimer = timer(options.matchBotAfterMs, () => onBotTime(search));
    searches.set(userId, search);
    queueOf(subtopic.name).push(search);
    return search;
  }

  return {
    // One request of a search. respond(body) is called exactly once, unless the request is
    // dropped first; the returned drop() is for the request's connection closing early.
    async search({ userId, shortName: name, subtopic }, respond) {
      if (botIds.includes(userId)) throw badRequest('a bot does not look for opponents');
      let search = searches.get(userId);
      if (search) {
        answer(search, { status: 'replaced' });
        if (search.subtopic.name !== subtopic.name) {
          remove(search);
          search = null;
        }
      }
      if (!search) {
        search = startSearch(userId, name, subtopic);
      } else {
        search.name = name;
        clear(search.rejoinTimer);
        search.rejoinTimer = null;
      }
      pendingGames.delete(userId);
      const waiter = { respond, pollTimer: null };
      search.waiter = waiter;
      waiter.pollTimer = timer(options.matchPollMs, () => onPollEnd(search));
      if (search.botDue) await giveBot(search);
      else await tryPair(search);
      return {
        drop() {
          if (search.waiter === waiter) {
            search.waiter = null;
            clear(waiter.pollTimer);
            remove(search);
          }
        },
      };
    },

    // Ends the player's search. A game it made that the player may not have heard of (its
    // answer crossed the cancel) is cancelled too, while it has not started.
    async cancel(userId) {
      const search = searches.get(userId);
      if (search) {
        answer(search, { status: 'cancelled' });
        remove(search);
      }
      const gameId = pendingGames.get(userId);
      pendingGames.delete(userId);
      const game = gameId ? await games.get(gameId) : null;
      if (game && game.status === 'waiting' && !game.started.a && !game.started.b) {
        await games.cancel({ gameId, subtopic: { name: game.topic }, userId });
        return { cancelled: true, gameCancelled: true };
      }
      return { cancelled: Boolean(search), gameCancelled: false };
    },

    // Who waits, per subtopic, in queue order.
    waiting() {
      const out = {};
      for (const [name, q] of queues) out[name] = q.map((s) => s.userId);
      return out;
    },

    stop() {
      for (const search of searches.values()) {
        clear(search.waiter && search.waiter.pollTimer);
        clear(search.botTimer);
        clear(search.rejoinTimer);
      }
      searches.clear();
      queues.clear();
      pendingGames.clear();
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
