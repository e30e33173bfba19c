'use strict';
// Bot opponents, played in process through the same channel actions and game rules as a client.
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
  const timers = new Set();
  // Live games whose bot waits for its opponent to open a round: game id -> (round) => void.
  const waiting = new Map();

  function later(seconds, fn) {
    const t = setTimeout(() => {
      timers.delete(t);
      try {
        store.tx(fn);
      } catch (err) {
        // A game that was cancelled or finished meanwhile refuses the step; the bot stops.
        if (!(err instanceof HttpError)) log(`bot step failed: ${err.message}`);
      }
    }, seconds * 1000 * options.botDelayScale);
    t.unref();
    timers.add(t);
  }

  function chooseAnswer(questionId) {
    const q = catalogue.question(questionId);
    const right = q.answers.find((a) => a.correct);
    if (rng.next() < RIGHT_ANSWER_CHANCE) return right;
    return rng.pick(q.answers.filter((a) => !a.correct));
  }

  // A match from its start, or (resuming after a restart) from the first round not settled.
  function playLive(game, resuming = false) {
    const me = game.sides.b.user;
    const ids = { userId: me, side: 'b', gameId: game.id };
    let round = resuming ? Math.max(0, game.settled.indexOf(false)) : 0;
    let done = false;

    const stillLive = () => !done && game.mode === 'live' && (game.status === 'waiting' || game.status === 'playing');

    function openRound() {
      const r = round;
      const open = () => {
        waiting.delete(game.id);
        if (!stillLive() || round !== r) return;
        games.roundStart({ gameId: game.id, side: 'b' });
        const think = rng.between(DELAYS.thinkMin, DELAYS.thinkMax);
        const answer = chooseAnswer(game.questionIds[r]);
        later(think, () => {
          if (!stillLive() || round !== r || game.sides.b.answers[r] !== null) return;
          const seconds = think * options.botDelayScale;
          realtime.handle(game.id, 'b', 'message', { action: 'sync_jawaban', jawaban: answer.text, time: seconds, isHost: false });
          games.answer({ realtime: true, gameId: game.id, userId: me, side: 'b', round: r, answerId: answer._id });
        });
      };
      if (game.sides.a.opened !== null && game.sides.a.opened >= r) {
        open();
      } else {
        waiting.set(game.id, (opened) => opened >= r && open());
      }
    }

    function onMessage(message) {
      switch (message.action) {
        case 'confirm_start_game':
          realtime.handle(game.id, 'b', 'confirmStartGame', ids);
          break;
        case 'load_game_data':
          later(DELAYS.startAfterLoad, () => stillLive() && realtime.handle(game.id, 'b', 'startGame', ids));
          break;
        case 'start_game':
          openRound();
          break;
        case 'continue_game':
          round += 1;
          if (round < games.ROUNDS) {
            openRound();
          } else {
            later(DELAYS.save, () => games.saveLive({ gameId: game.id, userId: me, side: 'b' }));
          }
          break;
        case 'game_saved':
          done = true;
          break;
        default:
          break;
      }
    }

    realtime.attachSink(game.id, 'b', onMessage);
    if (!resuming || game.status === 'waiting') {
      realtime.handle(game.id, 'b', 'joinGame', ids);
    } else if (game.settled.every(Boolean)) {
      if (!game.sides.b.saved) later(DELAYS.save, () => games.saveLive({ gameId: game.id, userId: me, side: 'b' }));
    } else if (game.sides.b.answers[round] === null) {
      openRound();
    }
  }

  // The bot answers a stored game at once, with answer times drawn as a player's would be.
  function playStored(game) {
    const me = game.sides.b.user;
    games.storedGame({ gameId: game.id, userId: me });
    for (let r = 0; r < games.ROUNDS; r++) {
      games.roundStart({ gameId: game.id, side: 'b', userId: me });
      const answer = chooseAnswer(game.questionIds[r]);
      const seconds = rng.between(DELAYS.thinkMin, DELAYS.thinkMax);
      games.answer({ realtime: false, gameId: game.id, userId: me, side: 'b', round: r, answerId: answer._id, seconds });
    }
    games.saveAsync({ gameId: game.id, userId: me, side: 'b' });
  }

  return {
    isBot: (id) => botIds.has(id),
    acceptLive(game) {
      later(rng.between(DELAYS.acceptMin, DELAYS.acceptMax), () => {
        if (game.mode === 'live' && game.status === 'waiting') playLive(game);
      });
    },
    invitationReady(game) {
      if (!botIds.has(game.sides.b.user)) return;
      later(DELAYS.asyncStart, () => {
        if (game.status === 'invitation') playStored(game);
      });
    },
    // After a restart: the bots take up their games where the store has them.
    resume() {
      for (const game of games.all()) {
        if (!botIds.has(game.sides.b.user)) continue;
        if (game.mode === 'live' && game.status === 'waiting' && !game.accepted) this.acceptLive(game);
        else if (game.mode === 'live' && (game.status === 'waiting' || game.status === 'playing')) playLive(game, true);
        else if (game.mode === 'async' && game.status === 'invitation') this.invitationReady(game);
      }
    },
    roundOpened(game, side, round) {
      const wake = side === 'a' ? waiting.get(game.id) : null;
      if (wake) wake(round);
    },
    stop() {
      for (const t of timers) clearTimeout(t);
      timers.clear();
      waiting.clear();
    },
  };
}

module.exports = { createBots, DELAYS };
