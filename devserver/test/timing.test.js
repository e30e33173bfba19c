'use strict';
// How the server measures answer times: the relayed time of a live answer, raised to the measure
// less 1.5 s when it claims less, and an asynchronous round's clock from its start request.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createGames } = require('../lib/games');
const { createStore } = require('../lib/store');
const { DEFAULTS } = require('../lib/config');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
  const users = { award() {}, xp: () => 0, title: () => 'Pemula', titleIn: () => 'Pemula' };
  const rng = { shuffle: (xs) => xs.slice() };
  const games = createGames({
    store,
    catalogue,
    users,
    rng,
    now: () => clock,
    options: { ...DEFAULTS, roundTimeoutMs: 13000, saveTimeoutMs: 30000 },
    hooks: { deliver() {}, closeChannel() {}, invitationReady() {}, gameEnded() {} },
  });
  const subtopic = { name: 'Tata Surya', questions: Object.values(questions) };
  return { games, subtopic, catalogue, clock: () => clock, advance: (ms) => (clock += ms) };
}

function liveGame(env) {
  const game = env.games.challenge({ subtopic: env.subtopic, userId: 'u1', shortName: 'U', opponentId: 'u2', live: true });
  env.games.markStarted(game, 'a');
  env.games.markStarted(game, 'b');
  return game;
}

test('a live answer counts the time the client relayed, unless it claims 1.5 s less than the measure', () => {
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
    const env = setup();
    const game = liveGame(env);
    env.games.roundStart({ gameId: game.id, side: 'a' });
    env.advance(measured);
    const report = () => env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' });
    const relay = () => env.games.relayTime({ gameId: game.id, side: 'a', seconds: relayed });
    if (relayFirst) {
      relay();
      env.advance(800);
      report();
    } else {
      report();
      env.advance(800);
      relay();
    }
    assert.ok(Math.abs(game.sides.a.times[0] - stored) < 1e-9, `${measured} ${relayed}: ${game.sides.a.times[0]}`);
    env.games.relayTime({ gameId: game.id, side: 'a', seconds: 0 });
    assert.ok(Math.abs(game.sides.a.times[0] - stored) < 1e-9, 'a repeat of the round changes nothing');
  }
});

test('the measure runs to the first sign of the answer, and an opening that came late still bounds it', () => {
  const env = setup();
  const game = liveGame(env);
  // The report comes before the opening (the channel was away): the relay counts as it is.
  env.advance(1000);
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' });
  assert.equal(env.games.relayTime({ gameId: game.id, side: 'a', seconds: 3.25, round: 0 }), 0);
  env.advance(3000);
  assert.equal(env.games.roundStart({ gameId: game.id, side: 'a', round: 0 }), 0, 'the late opening of round 0');
  assert.equal(game.sides.a.times[0], 3.25);
  assert.equal(game.sides.a.answers[1], null);
  assert.equal(env.games.roundStart({ gameId: game.id, side: 'a', round: 1 }), 1);
  assert.throws(() => env.games.roundStart({ gameId: game.id, side: 'a', round: 3 }), /order/);
});

test('a live round settles once both relays are in, or at the end of its time without one', () => {
  const delivered = [];
  const env = setup();
  env.games = createGames({
    store: createStore(),
    catalogue: env.catalogue,
    users: { award() {}, xp: () => 0, title: () => 'Pemula', titleIn: () => 'Pemula' },
    rng: { shuffle: (xs) => xs.slice() },
    now: () => env.clock(),
    options: { ...DEFAULTS, roundTimeoutMs: 60, saveTimeoutMs: 30000 },
    hooks: { deliver: (id, side, m) => delivered.push([side, m]), closeChannel() {}, invitationReady() {} },
  });
  const game = liveGame(env);
  for (const [side, user] of [['a', 'u1'], ['b', 'u2']]) env.games.roundStart({ gameId: game.id, side });
  env.advance(2000);
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' });
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u2', side: 'b', round: 0, answerId: 'q0w' });
  assert.equal(game.settled[0], false, 'the relays are still on their way');
  env.games.relayTime({ gameId: game.id, side: 'a', seconds: 1.9 });
  assert.equal(game.settled[0], false);
  env.games.relayTime({ gameId: game.id, side: 'b', seconds: 1.95 });
  assert.equal(game.settled[0], true);
  assert.deepEqual(delivered.map(([side, m]) => [side, m.action, m.round]), [
    ['a', 'continue_game', 0],
    ['b', 'continue_game', 0],
  ]);

  // Round 1: a side that never relays; round 2 answered "-" needs no relay.
  for (const side of ['a', 'b']) env.games.roundStart({ gameId: game.id, side });
  env.games.relayTime({ gameId: game.id, side: 'a', seconds: 1 });
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 1, answerId: 'q1r' });
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u2', side: 'b', round: 1, answerId: 'q1r' });
  assert.equal(game.settled[1], false);
  return new Promise((resolve) => setTimeout(resolve, 80)).then(() => {
    assert.equal(game.settled[1], true, 'settled without the missing relay');
    for (const side of ['a', 'b']) env.games.roundStart({ gameId: game.id, side });
    env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 2, answerId: '-' });
    env.games.answer({ realtime: true, gameId: game.id, userId: 'u2', side: 'b', round: 2, answerId: '-' });
    assert.equal(game.settled[2], true);
    env.games.stop();
  });
});

test('a side whose round opened later keeps its own time before the round settles without it', async () => {
  const env = setup();
  env.games = createGames({
    store: createStore(),
    catalogue: env.catalogue,
    users: { award() {}, xp: () => 0, title: () => 'Pemula', titleIn: () => 'Pemula' },
    rng: { shuffle: (xs) => xs.slice() },
    options: { ...DEFAULTS, roundTimeoutMs: 150, saveTimeoutMs: 30000 },
    hooks: { deliver() {}, closeChannel() {}, invitationReady() {}, gameEnded() {} },
  });
  const game = liveGame(env);
  env.games.roundStart({ gameId: game.id, side: 'a' });
  await sleep(80);
  env.games.roundStart({ gameId: game.id, side: 'b' });
  env.games.relayTime({ gameId: game.id, side: 'a', seconds: 0.05 });
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0r' });
  await sleep(120);
  assert.equal(game.sides.b.answers[0], null, "past a's deadline, within b's");
  env.games.relayTime({ gameId: game.id, side: 'b', seconds: 0.1 });
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u2', side: 'b', round: 0, answerId: 'q0r' });
  assert.equal(game.settled[0], true);
  assert.equal(game.sides.b.auto[0], false);
  env.games.roundStart({ gameId: game.id, side: 'a' });
  await sleep(200);
  assert.equal(game.sides.b.answers[1], '-', 'a side that never opened the round gets no answer');
  assert.equal(game.settled[1], true);
  env.games.stop();
});

test('a side that leaves forfeits: the one who stayed wins with its points and both bonuses', () => {
  const awarded = [];
  const delivered = [];
  const env = setup();
  env.games = createGames({
    store: createStore(),
    catalogue: env.catalogue,
    users: { award: (user, topic, total, won) => awarded.push([user, total, won]), xp: () => 7, title: () => 'Pemula', titleIn: () => 'Pemula' },
    rng: { shuffle: (xs) => xs.slice() },
    now: () => env.clock(),
    options: { ...DEFAULTS, roundTimeoutMs: 13000, saveTimeoutMs: 30000 },
    hooks: { deliver: (id, side, m) => delivered.push([side, m]), closeChannel() {}, invitationReady() {}, gameEnded() {} },
  });
  const game = liveGame(env);
  for (const side of ['a', 'b']) env.games.roundStart({ gameId: game.id, side });
  env.advance(1000);
  env.games.relayTime({ gameId: game.id, side: 'a', seconds: 1 });
  env.games.relayTime({ gameId: game.id, side: 'b', seconds: 0.5 });
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u1', side: 'a', round: 0, answerId: 'q0w' });
  env.games.answer({ realtime: true, gameId: game.id, userId: 'u2', side: 'b', round: 0, answerId: 'q0r' });
  assert.equal(game.settled[0], true);
  // b had 19 points, a none; b leaves in round 1.
  assert.equal(env.games.forfeit({ gameId: game.id, leaver: 'b' }), 'a');
  assert.equal(game.status, 'finished');
  assert.deepEqual(game.result, { points: { a: 0, b: 0 }, totals: { a: 125, b: 35 }, winner: 'a', forfeitedBy: 'b' });
  assert.deepEqual(awarded, [['u1', 125, true], ['u2', 35, false]]);
  const told = delivered.filter(([, m]) => m.action === 'opponent_left');
  assert.equal(told.length, 1);
  assert.equal(told[0][0], 'a', 'only the one who stayed is told');
  assert.equal(told[0][1].total_xp_a, '7');
  assert.equal(env.games.forfeit({ gameId: game.id, leaver: 'a' }), null, 'a finished game stays as it is');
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
