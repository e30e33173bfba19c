'use strict';
// How the server measures answer times: the relayed time of a live answer within 0.5 s of its
// own measure, and an asynchronous round's clock from its start request.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createGames } = require('../lib/games');
const { createStore } = require('../lib/store');
const { DEFAULTS } = require('../lib/config');

function setup() {
  let clock = 1000000;
  const questions = {};
  for (let i = 0; i < 6; i++) {
    questions[`q${i}`] = { _id: `q${i}`, answers: [{ _id: `q${i}r`, correct: true }, { _id: `q${i}w`, correct: false }] };
  }
  const store = createStore();
  const catalogue = {
    question: (id) => questions[id],
    answerOf: (qid, aid) => questions[qid].answers.find((a) => a._id === aid),
    isCorrect: (qid, aid) => questions[qid].answers.some((a) => a._id === aid && a.correct),
  };
  const users = { award() {}, xp: () => 0, title: () => 'Pemula' };
  const rng = { shuffle: (xs) => xs.slice() };
  const games = createGames({
    store,
    catalogue,
    users,
    rng,
    now: () => clock,
    options: { ...DEFAULTS, roundTimeoutMs: 13000, saveTimeoutMs: 30000 },
    hooks: { deliver() {}, closeChannel() {}, invitationReady() {} },
  });
  const subtopic = { name: 'Tata Surya', questions: Object.values(questions) };
  return { games, subtopic, advance: (ms) => (clock += ms) };
}

function liveGame(env) {
  const game = env.games.challenge({ subtopic: env.subtopic, userId: 'u1', shortName: 'U', opponentId: 'u2', live: true });
  env.games.markStarted(game, 'a');
  env.games.markStarted(game, 'b');
  return game;
}

test('a live answer counts the time the client relayed, within 0.5 s of the measure', () => {
  const cases = [
    // [measured ms, relayed s, stored s, relay before the report]
    [2600, 2.4, 2.4, true],
    [2600, 2.4, 2.4, false],
    [2600, 1.0, 2.1, true],
    [2600, 5.0, 3.1, false],
    [9900, 9.95, 9.95, true],
  ];
  for (const [measured, relayed, stored, relayFirst] of cases) {
    const env = setup();
    const game = liveGame(env);
    env.games.roundStart({ gameId: game.id, side: 'a' });
    env.advance(measured);
    const report = () => env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' });
    const relay = () => env.games.relayTime({ gameId: game.id, side: 'a', seconds: relayed });
    if (relayFirst) {
      relay();
      report();
    } else {
      report();
      relay();
    }
    assert.ok(Math.abs(game.sides.a.times[0] - stored) < 1e-9, `${measured} ${relayed}: ${game.sides.a.times[0]}`);
    env.games.relayTime({ gameId: game.id, side: 'a', seconds: 0 });
    assert.ok(Math.abs(game.sides.a.times[0] - stored) < 1e-9, 'a repeat of the round changes nothing');
  }
});

test('the client and the server agree on the points near a second boundary', () => {
  const env = setup();
  const game = liveGame(env);
  env.games.roundStart({ gameId: game.id, side: 'a' });
  // The client opened 0.1 s after sending and answered with 7.5 s left; the server saw 2.6 s.
  env.advance(2600);
  env.games.relayTime({ gameId: game.id, side: 'a', seconds: 2.5 });
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' });
  assert.equal(env.games.roundPoints(0, game.sides.a.times[0]), 15);
});

test('an asynchronous round is timed from its start request, answered when the client starts its clock', () => {
  const env = setup();
  const game = env.games.challenge({ subtopic: env.subtopic, userId: 'u1', shortName: 'U', opponentId: 'u2', live: false });
  env.games.startAsync({ gameId: game.id, subtopic: env.subtopic, hostId: 'u1', opponentId: 'u2' });
  env.games.roundStart({ gameId: game.id, side: 'a', userId: 'u1' });
  env.advance(3000);
  env.games.relayTime({ gameId: game.id, side: 'a', seconds: 0.2 });
  env.games.answer({ realtime: false, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' });
  assert.equal(game.sides.a.times[0], 3, 'no relayed time in an asynchronous game');
  env.games.roundStart({ gameId: game.id, side: 'a', userId: 'u1' });
  env.advance(50);
  env.games.answer({ realtime: false, gameId: game.id, userId: 'u1', side: 'a', round: 1, answerId: 'q1r' });
  assert.equal(game.sides.a.times[1], 0.05, 'a quick answer counts the time since the opening');
});
