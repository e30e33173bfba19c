'use strict';
// Bot opponents, played in process through the same channel actions and game rules as a client.
// A bot keeps nothing of a game but its timers: each step reads the game as stored, so the
// process that owns a live game (and so its bot) can change and the bot goes on from the store.
const { HttpError } = require('./errors');

// Seconds, before the delay scale. A live bot opens each round when its opponent opens it, so
// it keeps to the client's round timeline however much its own delays are scaled down.
const DELAYS = {
  acceptMin: 1,
  acceptMax: 3,
  startAfterLoad: 0.5,
  thinkMin: 1.5,
  thinkMax: 8,
  save: 1,
  asyncStart: 1,
};
const RIGHT_ANSWER_CHANCE = 2 / 3;

function createBots({ ids, games, catalogue, realtime, store, rng, options, log }) {
  const botIds = new Set(ids);
  const timers = new Map(); // timeout -> game id
  // Live games whose bot waits for its opponent to open a round: game id -> round.
  const waiting = new Map();
  const thinking = new Set(); // "id:round" of answers scheduled

  function later(gameId, seconds, fn) {
    const t = setTimeout(store.detach(() => {
      timers.delete(t);
      store.tx(fn).catch((err) => {
        // A game that was cancelled or finished meanwhile refuses the step; the bot stops.
        if (!(err instanceof HttpError)) log(`bot step failed: ${err.message}`);
      });
    }), seconds * 1000 * options.botDelayScale);
    t.unref();
    timers.set(t, gameId);
  }

  function chooseAnswer(questionId) {
    const q = catalogue.question(questionId);
    const right = q.answers.find((a) => a.correct);
    if (rng.next() < RIGHT_ANSWER_CHANCE) return right;
    return rng.pick(q.answers.filter((a) => !a.correct));
  }

  const stillLive = (game) => Boolean(game) && game.mode === 'live' && (game.status === 'waiting' || game.status === 'playing');
  const ids4 = (game) => ({ userId: game.sides.b.user, side: 'b', gameId: game.id });

  // Round r: opened once the opponent has opened it, answered after the bot's thinking time.
  async function openRound(game, r) {
    if (game.sides.a.opened === null || game.sides.a.opened < r) {
      waiting.set(game.id, r);
      return;
    }
    waiting.delete(game.id);
    const b = game.sides.b;
    if (b.answers[r] !== null || game.settled[r]) return;
    if (b.starts[r] === null) await games.roundStart({ gameId: game.id, side: 'b' });
    const key = `${game.id}:${r}`;
    if (thinking.has(key)) return;
    thinking.add(key);
    const think = rng.between(DELAYS.thinkMin, DELAYS.thinkMax);
    const answer = chooseAnswer(game.questionIds[r]);
    later(game.id, think, async () => {
      thinking.delete(key);
      const g = await games.get(game.id);
      if (!stillLive(g) || g.settled[r] || g.sides.b.answers[r] !== null) return;
      const seconds = think * options.botDelayScale;
      await realtime.handle(g.id, 'b', 'message', { action: 'sync_jawaban', jawaban: answer.text, time: seconds, isHost: false });
      await games.answer({ realtime: true, gameId: g.id, userId: g.sides.b.user, side: 'b', round: r, answerId: answer._id });
    });
  }

  function save(game) {
    later(game.id, DELAYS.save, async () => {
      const g = await games.get(game.id);
      if (g && !g.sides.b.saved) await games.saveLive({ gameId: g.id, userId: g.sides.b.user, side: 'b' });
    });
  }

  // The next step of a match in play: the first round not settled, or the save.
  async function goOn(game) {
    const r = game.settled.indexOf(false);
    if (r === -1) {
      if (!game.sides.b.saved) save(game);
    } else {
      await openRound(game, r);
    }
  }

  // A message to the bot's side of a live game.
  async function onMessage(gameId, message) {
    const game = await games.get(gameId);
    if (!stillLive(game)) {
      waiting.delete(gameId);
      return;
    }
    switch (message.action) {
      case 'confirm_start_game':
        await realtime.handle(game.id, 'b', 'confirmStartGame', ids4(game));
        break;
      case 'load_game_data':
        later(gameId, DELAYS.startAfterLoad, async () => {
          const g = await games.get(gameId);
          if (stillLive(g)) await realtime.handle(gameId, 'b', 'startGame', ids4(g));
        });
        break;
      case 'start_game':
      case 'continue_game':
        await goOn(game);
        break;
      default:
        break;
    }
  }

  function acceptLive(gameId) {
    store.afterCommit(() => later(gameId, rng.between(DELAYS.acceptMin, DELAYS.acceptMax), async () => {
      const game = await games.get(gameId);
      if (game && game.mode === 'live' && game.status === 'waiting') await realtime.handle(gameId, 'b', 'joinGame', ids4(game));
    }));
  }

  // The bot answers a stored game at once, with answer times drawn as a player's would be.
  async function playStored(game) {
    const me = game.sides.b.user;
    await games.storedGame({ gameId: game.id, userId: me });
    for (let r = 0; r < games.ROUNDS; r++) {
      await games.roundStart({ gameId: game.id, side: 'b', userId: me });
      const answer = chooseAnswer(game.questionIds[r]);
      const seconds = rng.between(DELAYS.thinkMin, DELAYS.thinkMax);
      await games.answer({ realtime: false, gameId: game.id, userId: me, side: 'b', round: r, answerId: answer._id, seconds });
    }
    await games.saveAsync({ gameId: game.id, userId: me, side: 'b' });
  }

  return {
    isBot: (id) => botIds.has(id),
    acceptLive,
    invitationReady(game) {
      if (!botIds.has(game.sides.b.user)) return;
      store.afterCommit(() =>
        later(game.id, DELAYS.asyncStart, async () => {
          const g = await games.get(game.id);
          if (g && g.status === 'invitation') await playStored(g);
        }),
      );
    },
    // A message for the bot's side; runs as one change.
    message(gameId, message) {
      store.tx(() => onMessage(gameId, message)).catch((err) => {
        if (!(err instanceof HttpError)) log(`bot step failed: ${err.message}`);
      });
    },
    // A committed change of a live game: a bot waiting for its opponent's opening goes on.
    changed(game) {
      const r = waiting.get(game.id);
      if (r === undefined || game.sides.a.opened === null || game.sides.a.opened < r) return;
      store
        .tx(async () => {
          const g = await games.get(game.id);
          if (stillLive(g) && waiting.get(g.id) === r) await openRound(g, r);
        })
        .catch((err) => {
          if (!(err instanceof HttpError)) log(`bot step failed: ${err.message}`);
        });
    },
    // A game taken up after a restart or from a process that died: the bot goes on where the
    // store has it.
    async resume(game) {
      if (!botIds.has(game.sides.b.user)) return;
      if (game.mode === 'live' && game.status === 'waiting' && !game.accepted) acceptLive(game.id);
      else if (game.mode === 'live' && game.status === 'waiting') await realtime.handle(game.id, 'b', 'joinGame', ids4(game));
      else if (game.mode === 'live' && game.status === 'playing') await goOn(game);
      else if (game.mode === 'async' && game.status === 'invitation') this.invitationReady(game);
    },
    // A game this process no longer owns.
    release(gameId) {
      waiting.delete(gameId);
      for (const [t, id] of timers) {
        if (id === gameId) {
          clearTimeout(t);
          timers.delete(t);
        }
      }
      for (const key of thinking) if (key.startsWith(`${gameId}:`)) thinking.delete(key);
    },
    stop() {
      for (const t of timers.keys()) clearTimeout(t);
      timers.clear();
      waiting.clear();
      thinking.clear();
    },
  };
}

module.exports = { createBots, DELAYS };
