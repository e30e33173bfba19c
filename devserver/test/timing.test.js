'use strict';
// How the server measures answer times: the relayed time of a live answer unless it claims 1.5 s
// less than its own measure, when a live round settles, a departed side's forfeit, and an
// asynchronous round's clock from its start request.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createGames } = require('../lib/games');
const { createLocalHub } = require('../lib/hub');
const { testStore } = require('../test-support/harness');
const { DEFAULTS } = require('../lib/config');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A game service on a store of its own; `real` runs on the real clock (timer tests). Each step
// is one change, as the server runs them; game() reads the game as stored.
async function setup(t, { options = {}, hooks = {}, users = {}, real = false } = {}) {
  let clock = 1000000;
  const questions = {};
  for (let i = 0; i < 6; i++) {
    questions[`q${i}`] = { _id: `q${i}`, answers: [{ _id: `q${i}r`, correct: true }, { _id: `q${i}w`, correct: false }] };
  }
  const store = await testStore();
  const catalogue = {
    question: (id) => questions[id],
    answerOf: (qid, aid) => questions[qid].answers.find((a) => a._id === aid),
    isCorrect: (qid, aid) => questions[qid].answers.some((a) => a._id === aid && a.correct),
  };
  let games = null;
  games = createGames({
    store,
    catalogue,
    users: { award() {}, xp: () => 0, title: () => 'Pemula', titleIn: () => 'Pemula', ...users },
    rng: { shuffle: (xs) => xs.slice() },
    hub: createLocalHub(),
    ...(real ? {} : { now: () => clock }),
    options: { ...DEFAULTS, roundTimeoutMs: 13000, saveTimeoutMs: 30000, ...options },
    hooks: { deliver() {}, closeChannel() {}, invitationReady() {}, gameEnded() {}, liveChanged: (g) => real && games.armTimers(g), log() {}, ...hooks },
  });
  t.after(async () => {
    games.stop();
    await store.close();
  });
  const subtopic = { name: 'Tata Surya', questions: Object.values(questions) };
  const step = (fn) => store.tx(fn);
  return { games, subtopic, step, game: (id) => games.get(id), advance: (ms) => (clock += ms) };
}

function liveGame(env) {
  return env.step(async () => {
    const game = await env.games.challenge({ subtopic: env.subtopic, userId: 'u1', shortName: 'U', opponentId: 'u2', live: true });
    env.games.markStarted(game, 'a');
    env.games.markStarted(game, 'b');
    return game;
  });
}

// The moves of one side of a live game, each as one change.
function moves(env, id) {
  const user = { a: 'u1', b: 'u2' };
  return {
    open: (side, round = null) => env.step(() => env.games.roundStart({ gameId: id, side, round })),
    report: (side, round, answerId) => env.step(() => env.games.answer({ realtime: true, gameId: id, userId: user[side], side, round, answerId })),
    relay: (side, seconds, round = null) => env.step(() => env.games.relayTime({ gameId: id, side, seconds, round })),
  };
}

test('a live answer counts the time the client relayed, unless it claims 1.5 s less than the measure', async (t) => {
  const cases = [
    // [measured ms, relayed s, stored s, relay before the report]
    [2600, 2.4, 2.4, true],
    [2600, 2.4, 2.4, false],
    [2600, 1.0, 1.1, true],
    [2600, 1.0, 1.1, false],
    // Claiming more than was measured only costs points; a delayed opening makes it honest.
    [2600, 5.0, 5.0, false],
    [900, 1.7, 1.7, true],
    [9900, 9.95, 9.95, true],
  ];
  for (const [measured, relayed, stored, relayFirst] of cases) {
    const env = await setup(t);
    const game = await liveGame(env);
    const m = moves(env, game.id);
    await m.open('a');
    env.advance(measured);
    if (relayFirst) {
      await m.relay('a', relayed);
      env.advance(800);
      await m.report('a', 0, 'q0r');
    } else {
      await m.report('a', 0, 'q0r');
      env.advance(800);
      await m.relay('a', relayed);
    }
    const time = async () => (await env.game(game.id)).sides.a.times[0];
    assert.ok(Math.abs((await time()) - stored) < 1e-9, `${measured} ${relayed}: ${await time()}`);
    await m.relay('a', 0);
    assert.ok(Math.abs((await time()) - stored) < 1e-9, 'a repeat of the round changes nothing');
  }
});

test('the measure runs to the first sign of the answer, and an opening that came late still bounds it', async (t) => {
  const env = await setup(t);
  const game = await liveGame(env);
  const m = moves(env, game.id);
  // The report comes before the opening (the channel was away): the relay counts as it is.
  env.advance(1000);
  await m.report('a', 0, 'q0r');
  assert.equal(await m.relay('a', 3.25, 0), 0);
  env.advance(3000);
  assert.equal(await m.open('a', 0), 0, 'the late opening of round 0');
  const stored = await env.game(game.id);
  assert.equal(stored.sides.a.times[0], 3.25);
  assert.equal(stored.sides.a.answers[1], null);
  assert.equal(await m.open('a', 1), 1);
  await assert.rejects(m.open('a', 3), /order/);
});

test('a live round settles once both relays are in, or at the end of its time without one', async (t) => {
  const delivered = [];
  const env = await setup(t, { real: true, options: { roundTimeoutMs: 60 }, hooks: { deliver: (id, side, msg) => delivered.push([side, msg]) } });
  const game = await liveGame(env);
  const m = moves(env, game.id);
  const settled = async (round) => (await env.game(game.id)).settled[round];
  for (const side of ['a', 'b']) await m.open(side);
  await m.report('a', 0, 'q0r');
  await m.report('b', 0, 'q0w');
  assert.equal(await settled(0), false, 'the relays are still on their way');
  await m.relay('a', 0.01);
  assert.equal(await settled(0), false);
  await m.relay('b', 0.02);
  assert.equal(await settled(0), true);
  assert.deepEqual(
    delivered.map(([side, msg]) => [side, msg.action, msg.round]),
    [
      ['a', 'continue_game', 0],
      ['b', 'continue_game', 0],
    ],
  );

  // Round 1: a side that never relays; round 2 answered "-" needs no relay.
  for (const side of ['a', 'b']) await m.open(side);
  await m.relay('a', 0.01);
  await m.report('a', 1, 'q1r');
  await m.report('b', 1, 'q1r');
  assert.equal(await settled(1), false);
  await sleep(150);
  assert.equal(await settled(1), true, 'settled without the missing relay');
  for (const side of ['a', 'b']) await m.open(side);
  await m.report('a', 2, '-');
  await m.report('b', 2, '-');
  assert.equal(await settled(2), true);
});

test('a side whose round opened later keeps its own time before the round settles without it', async (t) => {
  const env = await setup(t, { real: true, options: { roundTimeoutMs: 300 } });
  const game = await liveGame(env);
  const m = moves(env, game.id);
  await m.open('a');
  await sleep(160);
  await m.open('b');
  await m.relay('a', 0.05);
  await m.report('a', 0, 'q0r');
  await sleep(220);
  assert.equal((await env.game(game.id)).sides.b.answers[0], null, "past a's deadline, within b's");
  await m.relay('b', 0.1);
  await m.report('b', 0, 'q0r');
  let stored = await env.game(game.id);
  assert.equal(stored.settled[0], true);
  assert.equal(stored.sides.b.auto[0], false);
  await m.open('a');
  await sleep(500);
  stored = await env.game(game.id);
  assert.equal(stored.sides.b.answers[1], '-', 'a side that never opened the round gets no answer');
  assert.equal(stored.settled[1], true);
});

test('a side that leaves forfeits: the one who stayed wins with its points and both bonuses', async (t) => {
  const awarded = [];
  const delivered = [];
  const env = await setup(t, {
    users: { award: (user, topic, total, won) => awarded.push([user, total, won]), xp: () => 7 },
    hooks: { deliver: (id, side, msg) => delivered.push([side, msg]) },
  });
  const game = await liveGame(env);
  const m = moves(env, game.id);
  for (const side of ['a', 'b']) await m.open(side);
  env.advance(1000);
  await m.relay('a', 1);
  await m.relay('b', 0.5);
  await m.report('a', 0, 'q0w');
  await m.report('b', 0, 'q0r');
  assert.equal((await env.game(game.id)).settled[0], true);
  // b had 19 points, a none; b leaves in round 1.
  assert.equal(await env.step(() => env.games.forfeit({ gameId: game.id, leaver: 'b' })), 'a');
  const stored = await env.game(game.id);
  assert.equal(stored.status, 'finished');
  assert.deepEqual(stored.result, { points: { a: 0, b: 0 }, totals: { a: 125, b: 35 }, winner: 'a' });
  assert.deepEqual(awarded, [['u1', 125, true], ['u2', 35, false]]);
  const told = delivered.filter(([, msg]) => msg.action === 'opponent_left');
  assert.equal(told.length, 1);
  assert.equal(told[0][0], 'a', 'only the one who stayed is told');
  assert.equal(told[0][1].total_xp_a, '7');
  assert.equal(await env.step(() => env.games.forfeit({ gameId: game.id, leaver: 'a' })), null, 'a finished game stays as it is');
});

test('the client and the server agree on the points near a second boundary', async (t) => {
  const env = await setup(t);
  const game = await liveGame(env);
  const m = moves(env, game.id);
  await m.open('a');
  // The client opened 0.1 s after sending and answered with 7.5 s left; the server saw 2.6 s.
  env.advance(2600);
  await m.relay('a', 2.5);
  await m.report('a', 0, 'q0r');
  assert.equal(env.games.roundPoints(0, (await env.game(game.id)).sides.a.times[0]), 15);
});

test('an asynchronous round is timed from its start request, answered when the client starts its clock', async (t) => {
  const env = await setup(t);
  const game = await env.step(async () => {
    const g = await env.games.challenge({ subtopic: env.subtopic, userId: 'u1', shortName: 'U', opponentId: 'u2', live: false });
    await env.games.startAsync({ gameId: g.id, subtopic: env.subtopic, hostId: 'u1', opponentId: 'u2' });
    return g;
  });
  const open = () => env.step(() => env.games.roundStart({ gameId: game.id, side: 'a', userId: 'u1' }));
  const report = (round) => env.step(() => env.games.answer({ realtime: false, gameId: game.id, userId: 'u1', side: 'a', round, answerId: `q${round}r` }));
  await open();
  env.advance(3000);
  await env.step(() => env.games.relayTime({ gameId: game.id, side: 'a', seconds: 0.2 }));
  await report(0);
  assert.equal((await env.game(game.id)).sides.a.times[0], 3, 'no relayed time in an asynchronous game');
  await open();
  env.advance(50);
  await report(1);
  assert.equal((await env.game(game.id)).sides.a.times[1], 0.05, 'a quick answer counts the time since the opening');
});
