'use strict';
// Match rules: creating games, round starts and answers, settling rounds, saving and scoring.
const { HttpError, badRequest, forbidden, notFound, conflict } = require('./errors');
const { compressJson } = require('./payload');
const { ROUNDS, blankSide } = require('./sides');

const ANSWER_SECONDS = 10;
const END_BONUS = 35;
const WIN_BONUS = 90;
const NO_ANSWER = '-';
// A live answer's time is the one the client relayed in "sync_jawaban", unless it claims less
// than the server saw by more than this many seconds: the server sees the opening and the answer
// through the network, whose delays differ from message to message (a phone's link jitters by
// most of a second), so a tighter bound would score an honest player's answer other than he saw it.
const RELAY_TOLERANCE = 1.5;

const OTHER = { a: 'b', b: 'a' };
// A hosted game nobody has played yet: a new challenge at the cap retires the oldest of these.
const unplayed = (g) =>
  g.status === 'created' ||
  g.status === 'declined' ||
  (g.status === 'waiting' && !g.accepted) ||
  (g.status === 'hostPlaying' && g.sides.a.answers.every((x) => x === null));

function resetSide(side) {
  Object.assign(side, blankSide(side.user));
}

// Points of one round: 2 per second left, 4 in the last round, fraction dropped.
function roundPoints(round, seconds) {
  const multiplier = round === ROUNDS - 1 ? 4 : 2;
  return Math.floor(multiplier * (ANSWER_SECONDS - seconds));
}

// The time of a live answer: the relayed one, raised to the server's measure less the tolerance
// when it claims less (a longer claim only costs its player points); without a relay the measure,
// without either 10 s. The measure runs from the round's opening to the first sign of the answer
// (its relay or its report), so a late report after a lost connection does not count against it.
// `seenAt` is when the server first saw the answer (ms), null when not known (say after a
// restart); without a relay or a measure the time already kept stays, else 10 s.
function liveTime(side, round, seenAt, tolerance) {
  if (side.answers[round] === NO_ANSWER) return ANSWER_SECONDS;
  const opened = side.starts[round];
  const measured = opened !== null && seenAt !== null ? Math.max(0, (seenAt - opened) / 1000) : null;
  const relayed = side.relayed ? side.relayed[round] : null;
  let t;
  if (relayed !== null) t = measured === null ? relayed : Math.max(relayed, measured - tolerance);
  else if (measured !== null) t = Math.round(measured * 1000) / 1000;
  else t = side.times[round] === null ? ANSWER_SECONDS : side.times[round];
  return Math.min(ANSWER_SECONDS, Math.max(0, t));
}

// A side's answer of the round is in, with its relayed time when it needs one.
function answerComplete(side, round) {
  const answer = side.answers[round];
  if (answer === null) return false;
  return answer === NO_ANSWER || side.auto[round] || !side.relayed || side.relayed[round] !== null;
}

// Hooks: deliver(gameId, side, message) and closeChannel(gameId), gameEnded(gameId) run in the
// change's transaction; invitationReady(game) too. liveChanged(game) runs after the commit of a
// change to a live game (once a transaction), with the game as committed: the process that owns
// the game arms its timers from it (armTimers) and wakes its bot.
function createGames({ store, catalogue, users, rng, hub, now = Date.now, options, hooks }) {
  const roundTimers = new Map(); // `${id}:${round}` -> timeout
  const tolerance = options.relayToleranceMs !== undefined ? options.relayToleranceMs / 1000 : RELAY_TOLERANCE;
  const saveTimers = new Map(); // id -> timeout
  // Counted over all server processes.
  const newGames = hub.sharedBuckets('new-games', { rate: options.newGamesPerMinute / 60, burst: options.newGamesPerMinute, now });

  const get = (id) => store.loadGame(id);

  async function mustGet(id) {
    const game = await get(id);
    if (!game) throw notFound('unknown game');
    return game;
  }

  function sideOf(game, userId) {
    if (game.sides.a.user === userId) return 'a';
    if (game.sides.b.user === userId) return 'b';
    return null;
  }

  function mustBeSide(game, userId, side) {
    if (side !== 'a' && side !== 'b') throw badRequest('side must be "a" or "b"');
    if (game.sides[side].user !== userId) throw forbidden('player is not that side of the game');
  }

  async function headToHead(a, b) {
    const rows = await store.all(
      'SELECT player_id, wins FROM head_to_head WHERE (player_id = ? AND opponent_id = ?) OR (player_id = ? AND opponent_id = ?)',
      [a, b, b, a],
    );
    const wins = (id) => (rows.find((r) => r.player_id === id) || { wins: 0 }).wins;
    return `${wins(a)}-${wins(b)}`;
  }

  function questionsPayload(game) {
    return game.questionIds.map((id) => catalogue.question(id));
  }

  function nextRound(side) {
    const i = side.answers.indexOf(null);
    return i === -1 ? ROUNDS : i;
  }

  function clearTimers(gameId) {
    for (let r = 0; r < ROUNDS; r++) {
      const key = `${gameId}:${r}`;
      clearTimeout(roundTimers.get(key));
      roundTimers.delete(key);
    }
    clearTimeout(saveTimers.get(gameId));
    saveTimers.delete(gameId);
  }

  // A change of the game: written at the commit; a live one is announced after it.
  function changed(game) {
    store.gameChanged(game);
    if (game.mode === 'live') store.afterCommit(() => hooks.liveChanged(game), `live:${game.id}`);
  }

  async function deliverBoth(game, message) {
    await hooks.deliver(game.id, 'a', message);
    await hooks.deliver(game.id, 'b', message);
  }

  // ---- live rounds --------------------------------------------------------------------------

  // "continue_game" names its round, so that a client never takes a late one for the next
  // round's (older clients ignore the member).
  async function settleRound(game, round) {
    if (game.settled[round]) return;
    game.settled[round] = true;
    changed(game);
    await deliverBoth(game, { action: 'continue_game', round });
  }

  // A live round settles once both answers are reported and their relayed times are in, so that
  // each side's "sync_jawaban" reaches the other before the round's "continue_game" (and the
  // last one before "game_saved"), whatever way round the channel and the report travelled. A
  // relay that never comes is waited for until the round's time is over (the round timer).
  async function maybeSettle(game, round) {
    if (game.settled[round] || game.status !== 'playing') return;
    const sides = ['a', 'b'].map((x) => game.sides[x]);
    if (sides.every((s) => answerComplete(s, round))) await settleRound(game, round);
  }

  // When the server first saw a live answer, by its report or its relay (stored with the answer:
  // the report and the relay may reach different processes).
  function sawAnswer(game, x, round) {
    const s = game.sides[x];
    if (s.seen[round] === null) s.seen[round] = now();
  }
  function retime(game, x, round) {
    const s = game.sides[x];
    if (s.answers[round] === null || s.auto[round]) return;
    s.times[round] = liveTime(s, round, s.seen[round], tolerance);
  }

  // A timer whose callback runs as one change of the store.
  function storeTimer(ms, fn) {
    const timer = setTimeout(
      store.detach(() => store.tx(fn).catch((err) => hooks.log(`game timer failed: ${err.message}`))),
      ms,
    );
    timer.unref();
    return timer;
  }

  function armRoundTimer(gameId, round, delayMs) {
    const key = `${gameId}:${round}`;
    if (roundTimers.has(key)) return;
    const timer = storeTimer(delayMs, async () => {
      roundTimers.delete(key);
      const game = await get(gameId);
      if (!game || game.status !== 'playing' || game.settled[round]) return;
      // Each side has its time from its own opening: one whose round opened later (its
      // "continue_game" came late, or its channel was away) is not cut short by the other's.
      const pending = ['a', 'b']
        .map((x) => game.sides[x])
        .filter((side) => side.answers[round] === null && side.starts[round] !== null)
        .map((side) => side.starts[round] + options.roundTimeoutMs - now());
      const wait = Math.max(0, ...pending);
      if (wait > 0) {
        armRoundTimer(gameId, round, wait);
        return;
      }
      for (const s of ['a', 'b']) {
        const side = game.sides[s];
        if (side.answers[round] === null) {
          side.answers[round] = NO_ANSWER;
          side.times[round] = ANSWER_SECONDS;
          side.auto[round] = true;
          changed(game);
        }
      }
      await settleRound(game, round);
    });
    roundTimers.set(key, timer);
  }

  function armSaveTimer(gameId) {
    if (saveTimers.has(gameId)) return;
    saveTimers.set(
      gameId,
      storeTimer(options.saveTimeoutMs, async () => {
        saveTimers.delete(gameId);
        const game = await get(gameId);
        if (game) await finishLive(game);
      }),
    );
  }

  // The timers of a live game, from its stored state: a round begun (opened or answered)
  // settles roundTimeoutMs after its first opening; once every round is settled and one side
  // has saved, the other side has saveTimeoutMs to save. Timers already armed stay as they are.
  function armTimers(game) {
    if (game.mode !== 'live' || game.status !== 'playing') {
      clearTimers(game.id);
      return;
    }
    for (let r = 0; r < ROUNDS; r++) {
      const key = `${game.id}:${r}`;
      if (game.settled[r]) {
        clearTimeout(roundTimers.get(key));
        roundTimers.delete(key);
        continue;
      }
      const opened = ['a', 'b'].map((x) => game.sides[x].starts[r]).filter((t) => t !== null);
      const begun = opened.length > 0 || game.sides.a.answers[r] !== null || game.sides.b.answers[r] !== null;
      if (!begun) continue;
      const since = opened.length > 0 ? now() - Math.min(...opened) : 0;
      armRoundTimer(game.id, r, Math.max(0, options.roundTimeoutMs - since));
    }
    if (game.settled.every(Boolean) && (game.sides.a.saved || game.sides.b.saved)) armSaveTimer(game.id);
  }

  async function finishLive(game) {
    if (game.status !== 'playing') return;
    await finalize(game);
    await deliverBoth(game, { action: 'game_saved', ...(await savedReply(game)) });
  }

  // ---- scoring ------------------------------------------------------------------------------

  function pointsOf(game, s) {
    const side = game.sides[s];
    let points = 0;
    for (let r = 0; r < ROUNDS; r++) {
      const answer = side.answers[r];
      if (answer && answer !== NO_ANSWER && catalogue.isCorrect(game.questionIds[r], answer)) {
        points += roundPoints(r, side.times[r]);
      }
    }
    return points;
  }

  // Scores the game. A side that forfeited (left a live match) counts no points and loses.
  async function finalize(game, forfeitedBy = null) {
    if (game.status === 'finished') return;
    const points = { a: pointsOf(game, 'a'), b: pointsOf(game, 'b') };
    if (forfeitedBy) points[forfeitedBy] = 0;
    const winner = forfeitedBy ? OTHER[forfeitedBy] : points.a > points.b ? 'a' : points.b > points.a ? 'b' : null;
    const totals = {};
    for (const s of ['a', 'b']) {
      const win = winner === null ? Math.trunc(WIN_BONUS * 0.5) : winner === s ? WIN_BONUS : 0;
      totals[s] = points[s] + END_BONUS + win;
    }
    const a = game.sides.a.user;
    const b = game.sides.b.user;
    // The two players in a fixed order: two games of the same pair finishing at once do not
    // wait for each other's rows.
    const first = a < b ? 'a' : 'b';
    for (const s of [first, OTHER[first]]) await users.award(game.sides[s].user, game.topic, totals[s], winner === s);
    if (winner) {
      const w = game.sides[winner].user;
      await store.run(
        'INSERT INTO head_to_head (player_id, opponent_id, wins) VALUES (?, ?, 1) ON CONFLICT (player_id, opponent_id) DO UPDATE SET wins = head_to_head.wins + 1',
        [w, w === a ? b : a],
      );
    }
    game.result = forfeitedBy ? { points, totals, winner, forfeitedBy } : { points, totals, winner };
    game.status = 'finished';
    if (game.mode === 'live') await hooks.gameEnded(game.id);
    game.finishedAt = now();
    changed(game);
    for (const s of ['a', 'b']) await notify(game.sides[s].user, { action: 'result', game_id: game.id, topicName: game.topic });
  }

  // A push to a player about a game of theirs (a turn, a result), so that the menu asks again.
  async function notify(userId, message) {
    if (hooks.notify) await hooks.notify(userId, message);
  }

  async function savedReply(game) {
    const a = game.sides.a.user;
    const b = game.sides.b.user;
    return {
      h2hScore: await headToHead(a, b),
      total_xp_a: String(await users.xp(a)),
      total_xp_b: String(await users.xp(b)),
      player_a_pangkat: await users.titleIn(a, game.topic),
      player_b_pangkat: await users.titleIn(b, game.topic),
    };
  }

  // Games listed by a query of their id, with their players: [{ id, topic, sides }].
  async function listed(sql, params) {
    const rows = await store.all(sql, params);
    return rows.map((r) => ({ id: String(r.id), topic: r.topic, sides: { a: { user: r.a }, b: { user: r.b } } }));
  }

  // ---- operations ---------------------------------------------------------------------------

  return {
    ROUNDS,
    get,
    sideOf,
    headToHead,
    roundPoints,
    armTimers,

    async challenge({ subtopic, userId, shortName, opponentId, live }) {
      if (userId === opponentId) throw badRequest('a player cannot challenge himself');
      const open = await store.all(
        `SELECT g.id FROM game_sides a JOIN games g ON g.id = a.game_id
         WHERE a.player_id = ? AND a.side = 'a' AND g.status NOT IN ('finished', 'cancelled', 'refused') ORDER BY g.created_at, g.id`,
        [userId],
      );
      if (open.length >= options.openGamesPerPlayer) {
        let oldest = null;
        for (const { id } of open) {
          const g = await get(String(id));
          if (g && unplayed(g)) {
            oldest = g;
            break;
          }
        }
        if (!oldest) throw new HttpError(429, `too many open games (${options.openGamesPerPlayer}); finish or cancel some first`);
        const wasLive = oldest.mode === 'live';
        changed(oldest);
        oldest.status = 'cancelled';
        if (wasLive) await hooks.closeChannel(oldest.id);
      }
      if (!(await newGames.take(userId))) throw new HttpError(429, `too many new games; at most ${options.newGamesPerMinute} a minute`);
      const picked = rng.shuffle(subtopic.questions).slice(0, ROUNDS);
      const game = {
        id: await store.allocateGameId(),
        topic: subtopic.name,
        mode: live ? 'live' : 'async',
        status: live ? 'waiting' : 'created',
        hostName: shortName,
        createdAt: now(),
        questionIds: picked.map((q) => q._id),
        sides: { a: blankSide(userId), b: blankSide(opponentId) },
        settled: new Array(ROUNDS).fill(false),
        started: { a: false, b: false },
        result: null,
      };
      changed(game);
      if (live && hooks.liveCreated) await hooks.liveCreated(game);
      return game;
    },

    // The host plays now, alone; the same game id continues as an asynchronous game.
    async startAsync({ gameId, subtopic, hostId, opponentId }) {
      const game = await mustGet(gameId);
      if (game.sides.a.user !== hostId) throw forbidden('only the host starts the game');
      if (game.topic !== subtopic.name) throw badRequest('topic does not match the game');
      if (opponentId !== game.sides.b.user) {
        // The fixed test players "a" and "b" are always paired with each other.
        const pairedTestPlayers = (hostId === 'a' && opponentId === 'b') || (hostId === 'b' && opponentId === 'a');
        if (!pairedTestPlayers) throw badRequest('opponent does not match the game');
        game.sides.b = blankSide(opponentId);
      }
      const liveUnplayed = game.mode === 'live' && game.sides.a.answers.every((x) => x === null);
      const asyncFresh = game.mode === 'async' && ['created', 'cancelled', 'hostPlaying'].includes(game.status);
      if (!liveUnplayed && !asyncFresh) throw conflict('game can no longer start');
      if (game.status === 'hostPlaying' && game.sides.a.answers.some((x) => x !== null)) {
        throw conflict('game already under way');
      }
      if (game.mode === 'live') {
        await hooks.closeChannel(game.id);
        changed(game);
      }
      game.mode = 'async';
      game.status = 'hostPlaying';
      resetSide(game.sides.a);
      resetSide(game.sides.b);
      changed(game);
      return { soal: compressJson(questionsPayload(game)) };
    },

    async storedGame({ gameId, userId }) {
      const game = await mustGet(gameId);
      if (game.sides.b.user !== userId) throw forbidden('only the invited player loads this game');
      if (game.status !== 'invitation' && game.status !== 'guestPlaying') throw conflict('game is not waiting for this player');
      game.status = 'guestPlaying';
      resetSide(game.sides.b);
      changed(game);
      const host = game.sides.a;
      const data = {
        soal: questionsPayload(game),
        questionIds: game.questionIds,
        dataJawabanHost: host.answers.map((x) => (x === NO_ANSWER ? null : x)),
        dataWaktuHost: host.times.map((t, r) => (host.answers[r] === NO_ANSWER ? null : t)),
      };
      return { data: compressJson(data), pangkatLawan: await users.title(host.user) };
    },

    async cancel({ gameId, subtopic, userId }) {
      const game = await mustGet(gameId);
      const side = sideOf(game, userId);
      if (!side) throw forbidden('player is not in this game');
      if (game.topic !== subtopic.name) throw badRequest('topic does not match the game');
      if (game.status === 'finished') throw conflict('game is finished');
      if (game.status === 'refused' || game.status === 'cancelled') return;
      // The challenged player backing out of a challenge its host now plays alone changes nothing.
      if (side === 'b' && game.mode === 'async' && (game.status === 'created' || game.status === 'hostPlaying')) return;
      if (side === 'b' && (game.status === 'invitation' || game.status === 'guestPlaying')) {
        // The guest backed out of a stored game: the invitation stays.
        game.status = 'invitation';
        resetSide(game.sides.b);
      } else {
        game.status = 'cancelled';
        if (game.mode === 'live') await hooks.closeChannel(game.id);
      }
      changed(game);
    },

    // The challenged player leaves a live challenge for later: the host is told on the channel
    // and may play the game now asynchronously; the challenged player can no longer join it.
    // Declining again, or a challenge already withdrawn, changes nothing.
    async decline({ gameId, userId }) {
      const game = await mustGet(gameId);
      if (game.sides.b.user !== userId) throw forbidden('only the challenged player declines');
      if (game.status === 'declined' || game.status === 'cancelled') return false;
      if (game.mode !== 'live' || game.status !== 'waiting') throw conflict('game is no longer a challenge');
      game.status = 'declined';
      changed(game);
      await hooks.deliver(game.id, 'a', { action: 'challenge_declined' });
      return true;
    },

    async deleteInvitation({ gameId, userId }) {
      const game = await mustGet(gameId);
      if (game.sides.b.user !== userId) throw forbidden('only the invited player refuses');
      if (game.status !== 'invitation' && game.status !== 'guestPlaying') throw conflict('game is not an invitation');
      game.status = 'refused';
      changed(game);
    },

    // A round opens for one side; the round is the first one that side has not answered, or
    // the one a live client names ("round" of "startSyncTime"): its opening may come after its
    // answer's report when the channel was away, and then only gives the report its measure.
    async roundStart({ gameId, side, userId = null, round: named = null }) {
      const game = await mustGet(gameId);
      if (side !== 'a' && side !== 'b') throw badRequest('side must be "a" or "b"');
      if (userId !== null) mustBeSide(game, userId, side);
      const playing =
        (game.mode === 'live' && game.status === 'playing') ||
        (game.mode === 'async' && ((side === 'a' && game.status === 'hostPlaying') || (side === 'b' && game.status === 'guestPlaying')));
      if (!playing) throw conflict('game is not being played by that side');
      const s = game.sides[side];
      const next = nextRound(s);
      if (game.mode === 'live' && named !== null && named < next) {
        if (s.starts[named] === null) {
          s.starts[named] = now();
          retime(game, side, named);
          changed(game);
        }
        return named;
      }
      if (named !== null && named !== next) throw conflict('rounds must be opened in order');
      const round = next;
      if (round >= ROUNDS) throw conflict('every round is answered');
      // The client's clock of an asynchronous round starts when this request is answered.
      s.starts[round] = now();
      s.opened = round;
      changed(game);
      return round;
    },

    async answer({ realtime, gameId, userId, side, round, answerId, seconds = null }) {
      const game = await mustGet(gameId);
      mustBeSide(game, userId, side);
      if ((game.mode === 'live') !== realtime) throw badRequest(`game is ${game.mode === 'live' ? '' : 'not '}live`);
      const playing =
        (game.mode === 'live' && game.status === 'playing') ||
        (side === 'a' && game.status === 'hostPlaying') ||
        (side === 'b' && game.status === 'guestPlaying');
      if (!playing) throw conflict('game is not being played by that side');
      if (!Number.isInteger(round) || round < 0 || round >= ROUNDS) throw badRequest('round index must be 0 to 5');
      const questionId = game.questionIds[round];
      if (answerId !== NO_ANSWER && !catalogue.answerOf(questionId, answerId)) throw badRequest('answer id is not an answer of that question');

      const s = game.sides[side];
      const reply = () => ({ action: game.mode === 'live' ? 'wait' : 'continue_game' });
      if (s.answers[round] !== null) {
        // A repeated report (a retry) or one that came after the round timed out.
        if (s.answers[round] === answerId || s.auto[round]) return reply();
        throw conflict('round already answered');
      }
      if (round !== nextRound(s)) throw conflict('rounds must be answered in order');

      s.answers[round] = answerId;
      if (game.mode === 'live') {
        sawAnswer(game, side, round);
        s.times[round] = null;
        retime(game, side, round);
      } else {
        let used = seconds;
        if (used === null) used = s.starts[round] === null ? ANSWER_SECONDS : (now() - s.starts[round]) / 1000;
        used = Math.min(ANSWER_SECONDS, Math.max(0, Math.round(used * 1000) / 1000));
        s.times[round] = answerId === NO_ANSWER ? ANSWER_SECONDS : used;
      }
      changed(game);

      if (game.mode === 'live') await maybeSettle(game, round);
      return reply();
    },

    // The time a live player relayed with its answer ("sync_jawaban"): for the round the
    // message names, when that is one the side has opened or answered, else for the round it
    // opened last; the first one of a round counts. Returns the round the answer belongs to
    // (null when none is known), which the relay to the other side carries.
    async relayTime({ gameId, side, seconds, round: named = null }) {
      const game = await get(gameId);
      if (!game || game.mode !== 'live') return null;
      const s = game.sides[side];
      const latest = Math.max(s.opened === null ? -1 : s.opened, nextRound(s) - 1);
      const round = Number.isInteger(named) && named >= 0 && named <= latest ? named : s.opened;
      if (round === null) return null;
      if (game.status !== 'playing' || !s.relayed || s.relayed[round] !== null) return round;
      s.relayed[round] = seconds;
      sawAnswer(game, side, round);
      retime(game, side, round);
      changed(game);
      await maybeSettle(game, round);
      return round;
    },

    async saveLive({ gameId, userId, side }) {
      const game = await mustGet(gameId);
      mustBeSide(game, userId, side);
      if (game.mode !== 'live') throw badRequest('game is not live');
      if (game.status === 'finished') return;
      if (game.status !== 'playing' || !game.settled.every(Boolean)) throw conflict('game is not over yet');
      game.sides[side].saved = true;
      changed(game);
      if (game.sides.a.saved && game.sides.b.saved) await finishLive(game);
    },

    // A side of a live match in play has left: its channel is gone and did not come back in
    // time. When every round is settled the match ends as played ("game_saved" to both).
    // Otherwise the side that stayed wins: the rounds not answered count no answer, the leaver
    // forfeits its points (its total is the end bonus alone, below any winner's), the stayer
    // gets its points and both bonuses, and it alone is told with "opponent_left". Returns the
    // side told, or null.
    async forfeit({ gameId, leaver }) {
      const game = await get(gameId);
      if (!game || game.mode !== 'live' || game.status !== 'playing') return null;
      if (game.settled.every(Boolean)) {
        await finishLive(game);
        return null;
      }
      for (const x of ['a', 'b']) {
        const side = game.sides[x];
        for (let r = 0; r < ROUNDS; r++) {
          if (side.answers[r] === null) {
            side.answers[r] = NO_ANSWER;
            side.times[r] = ANSWER_SECONDS;
            side.auto[r] = true;
          }
        }
      }
      await finalize(game, leaver);
      const stayer = OTHER[leaver];
      await hooks.deliver(game.id, stayer, { action: 'opponent_left', ...(await savedReply(game)) });
      return stayer;
    },

    async saveAsync({ gameId, userId, side }) {
      const game = await mustGet(gameId);
      mustBeSide(game, userId, side);
      if (game.mode !== 'async') throw badRequest('game is live');
      const s = game.sides[side];
      if (side === 'a') {
        if (game.status === 'hostPlaying') {
          if (s.answers.includes(null)) throw conflict('game is not over yet');
          s.saved = true;
          game.status = 'invitation';
          game.invitedAt = now();
          changed(game);
          await hooks.invitationReady(game);
          await notify(game.sides.b.user, { action: 'turn', game_id: game.id, userIdLawan: game.sides.a.user, topicName: game.topic });
        } else if (!['invitation', 'guestPlaying', 'finished'].includes(game.status) || !s.saved) {
          throw conflict('game is not being played by the host');
        }
      } else if (game.status === 'guestPlaying') {
        if (s.answers.includes(null)) throw conflict('game is not over yet');
        s.saved = true;
        await finalize(game);
      } else if (game.status !== 'finished') {
        throw conflict('game is not being played by the guest');
      }
      return savedReply(game);
    },

    // A finished game as its player sees it: "a" is the asking player, "b" the opponent.
    async resultFor({ gameId, userId }) {
      const game = await mustGet(gameId);
      const me = sideOf(game, userId);
      if (!me) throw forbidden('player is not in this game');
      if (game.status !== 'finished') throw conflict('game is not finished');
      const them = OTHER[me];
      const opponent = game.sides[them].user;
      return {
        player_a_pangkat: await users.titleIn(userId, game.topic),
        player_b_pangkat: await users.titleIn(opponent, game.topic),
        player_a_score: String(game.result.totals[me]),
        player_b_score: String(game.result.totals[them]),
        head2head_score: await headToHead(userId, opponent),
        total_xp_a: String(await users.xp(userId)),
        player_b_id: opponent,
      };
    },

    invitationsOf(userId) {
      return listed(
        `SELECT g.id, g.topic, a.player_id AS a, b.player_id AS b FROM game_sides b
         JOIN games g ON g.id = b.game_id JOIN game_sides a ON a.game_id = g.id AND a.side = 'a'
         WHERE b.player_id = ? AND b.side = 'b' AND g.status IN ('invitation', 'guestPlaying')
         ORDER BY g.invited_at DESC, g.id DESC`,
        [userId],
      );
    },

    reportsOf(userId, limit = 20) {
      return listed(
        `SELECT g.id, g.topic, a.player_id AS a, b.player_id AS b FROM game_sides me
         JOIN games g ON g.id = me.game_id
         JOIN game_sides a ON a.game_id = g.id AND a.side = 'a' JOIN game_sides b ON b.game_id = g.id AND b.side = 'b'
         WHERE me.player_id = ? AND g.status = 'finished'
         ORDER BY g.finished_at DESC, g.id DESC LIMIT ?`,
        [userId, limit],
      );
    },

    // Ids of the live games waiting or in play.
    async liveIds() {
      const rows = await store.all("SELECT id FROM games WHERE mode = 'live' AND status IN ('waiting', 'playing') ORDER BY id");
      return rows.map((r) => String(r.id));
    },

    // Live channel steps that change the stored game.
    accept(game) {
      if (game.status !== 'waiting') return;
      game.accepted = true;
      changed(game);
    },
    markStarted(game, side) {
      game.started[side] = true;
      changed(game);
      if (game.status === 'waiting' && game.started.a && game.started.b) {
        game.status = 'playing';
        return true;
      }
      return false;
    },

    // A game this process no longer owns: its timers go.
    release: clearTimers,

    stop() {
      for (const t of roundTimers.values()) clearTimeout(t);
      for (const t of saveTimers.values()) clearTimeout(t);
      roundTimers.clear();
      saveTimers.clear();
    },
  };
}

module.exports = { createGames, ROUNDS, ANSWER_SECONDS, NO_ANSWER, RELAY_TOLERANCE, roundPoints };
