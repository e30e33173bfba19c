'use strict';
// How the server measures answer times: the relayed time of a live answer within 0.5 s of its
// own measure, and an asynchronous round's clock from its start request.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createGames } = require('../lib/games');
const { testStore } = require('../test-support/harness');
const { DEFAULTS } = require('../lib/config');

async function setup(t) {
  let clock = 1000000;
  const questions = {};
  for (let i = 0; i < 6; i++) {
    questions[`q${i}`] = { _id: `q${i}`, answers: [{ _id: `q${i}r`, correct: true }, { _id: `q${i}w`, correct: false }] };
  }
  const store = await testStore();
  t.after(() => store.close());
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
    hooks: { deliver() {}, closeChannel() {}, invitationReady() {}, liveChanged() {} },
  });
  const subtopic = { name: 'Tata Surya', questions: Object.values(questions) };
  // Each step as one change, as the server runs them; times() reads the stored answer times.
  const step = (fn) => store.tx(fn);
  const times = async (id) => (await games.get(id)).sides.a.times;
  return { games, subtopic, step, times, advance: (ms) => (clock += ms) };
}

function liveGame(env) {
  return env.step(async () => {
    const game = await env.games.challenge({ subtopic: env.subtopic, userId: 'u1', shortName: 'U', opponentId: 'u2', live: true });
    env.games.markStarted(game, 'a');
    env.games.markStarted(game, 'b');
    return game;
  });
}

test('a live answer counts the time the client relayed, within 0.5 s of the measure', async (t) => {
  const cases = [
    // [measured ms, relayed s, stored s, relay before the report]
    [2600, 2.4, 2.4, true],
    [2600, 2.4, 2.4, false],
    [2600, 1.0, 2.1, true],
    [2600, 5.0, 3.1, false],
    [9900, 9.95, 9.95, true],
  ];
  for (const [measured, relayed, stored, relayFirst] of cases) {
    const env = await setup(t);
    const game = await liveGame(env);
    await env.step(() => env.games.roundStart({ gameId: game.id, side: 'a' }));
    env.advance(measured);
    const report = () => env.step(() => env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' }));
    const relay = () => env.step(() => env.games.relayTime({ gameId: game.id, side: 'a', seconds: relayed }));
    if (relayFirst) {
      await relay();
      await report();
    } else {
      await report();
      await relay();
    }
    const [time] = await env.times(game.id);
    assert.ok(Math.abs(time - stored) < 1e-9, `${measured} ${relayed}: ${time}`);
    await env.step(() => env.games.relayTime({ gameId: game.id, side: 'a', seconds: 0 }));
    assert.ok(Math.abs((await env.times(game.id))[0] - stored) < 1e-9, 'a repeat of the round changes nothing');
  }
});

test('the client and the server agree on the points near a second boundary', async (t) => {
  const env = await setup(t);
  const game = await liveGame(env);
  await env.step(() => env.games.roundStart({ gameId: game.id, side: 'a' }));
  // The client opened 0.1 s after sending and answered with 7.5 s left; the server saw 2.6 s.
  env.advance(2600);
  await env.step(() => env.games.relayTime({ gameId: game.id, side: 'a', seconds: 2.5 }));
  await env.step(() => env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' }));
  assert.equal(env.games.roundPoints(0, (await env.times(game.id))[0]), 15);
});

test('an asynchronous round is timed from its start request, answered when the client starts its clock', async (t) => {
  const env = await setup(t);
  const { games, subtopic, step } = env;
  const game = await step(() => games.challenge({ subtopic, userId: 'u1', shortName: 'U', opponentId: 'u2', live: false }));
  await step(() => games.startAsync({ gameId: game.id, subtopic, hostId: 'u1', opponentId: 'u2' }));
  await step(() => games.roundStart({ gameId: game.id, side: 'a', userId: 'u1' }));
  env.advance(3000);
  await step(() => games.relayTime({ gameId: game.id, side: 'a', seconds: 0.2 }));
  await step(() => games.answer({ realtime: false, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' }));
  assert.equal((await env.times(game.id))[0], 3, 'no relayed time in an asynchronous game');
  await step(() => games.roundStart({ gameId: game.id, side: 'a', userId: 'u1' }));
  env.advance(50);
  await step(() => games.answer({ realtime: false, gameId: game.id, userId: 'u1', side: 'a', round: 1, answerId: 'q1r' }));
  assert.equal((await env.times(game.id))[1], 0.05, 'a quick answer counts the time since the opening');
});
