'use strict';
// A side that leaves a live match in play (no socket for the departure time) forfeits it; the
// relayed answers and the round settlements name their round.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, Channel, livePush, decompressJson, sleep } = require('../test-support/harness');

const rightAnswer = (q) => q.answers.find((a) => a.correct);
const wrongAnswer = (q) => q.answers.find((a) => !a.correct);

// A live match of two sockets through its start: host side "a", guest side "b".
async function startedMatch(t, env, hostId, guestId) {
  const host = new Player(env.base, hostId);
  await host.login();
  const guest = new Player(env.base, guestId);
  const push = await livePush(guest, env.push);
  t.after(() => push.close());
  const c = await host.post(`/api/game/topic/Geometri/player/${hostId}/name/Budi_S./opponent/${guestId}/challenge`);
  const id = c.gameId;
  const a = Channel.of(host, id);
  const b = Channel.of(guest, id);
  t.after(() => {
    a.close();
    b.close();
  });
  let soal = null;
  for (const [channel, ids] of [
    [a, { userId: hostId, side: 'a', gameId: id }],
    [b, { userId: guestId, side: 'b', gameId: id }],
  ]) {
    await channel.connected();
    channel.emit('joinGame', ids);
    await channel.take('confirm_start_game');
    channel.emit('confirmStartGame', ids);
    soal = decompressJson((await channel.take('load_game_data')).soal);
  }
  a.emit('startGame', { userId: hostId, side: 'a', gameId: id });
  b.emit('startGame', { userId: guestId, side: 'b', gameId: id });
  await a.take('start_game');
  await b.take('start_game');
  return { host, guest, id, a, b, soal };
}

// One round: both open it, relay and report; a is right, b wrong.
async function playRound(m, r) {
  const fromA = m.a.messages.length;
  const fromB = m.b.messages.length;
  m.a.emit('startSyncTime', { side: 'a', gameId: m.id, round: r });
  m.b.emit('startSyncTime', { side: 'b', gameId: m.id, round: r });
  await sleep(20);
  const right = rightAnswer(m.soal[r]);
  const wrong = wrongAnswer(m.soal[r]);
  m.a.emit('message', { action: 'sync_jawaban', jawaban: right.text, time: 1.25, isHost: true, round: r });
  m.b.emit('message', { action: 'sync_jawaban', jawaban: wrong.text, time: 2, isHost: false, round: r });
  await m.host.post(`/api/realtime/true/game/${m.id}/player/${m.host.userId}/side/a/indexsoal/${r}/jawaban/${right._id}`);
  await m.guest.post(`/api/realtime/true/game/${m.id}/player/${m.guest.userId}/side/b/indexsoal/${r}/jawaban/${wrong._id}`);
  const relayed = await m.b.take('sync_jawaban', fromB);
  const settled = await m.a.take('continue_game', fromA);
  await m.b.take('continue_game', fromB);
  return { relayed, settled };
}

test('the relayed answer and the settlement name their round', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const m = await startedMatch(t, env, '100041', '100044');
  const first = await playRound(m, 0);
  assert.equal(first.relayed.round, 0);
  assert.equal(first.settled.round, 0);
  const second = await playRound(m, 1);
  assert.deepEqual([second.relayed.round, second.settled.round], [1, 1]);

  // An answer of round 1 sent again after round 2 opened keeps its round; it does not count
  // again, and the time of round 1 stays the first one relayed.
  m.a.emit('startSyncTime', { side: 'a', gameId: m.id, round: 2 });
  const from = m.b.messages.length;
  m.a.emit('message', { action: 'sync_jawaban', jawaban: 'x', time: 9, isHost: true, round: 1 });
  const stale = await m.b.next('sync_jawaban', from);
  assert.equal(stale.round, 1);
  const game = await env.server.games.get(m.id);
  assert.equal(game.sides.a.relayed[1], 1.25);
  assert.equal(game.sides.a.relayed[2], null);
  // Without a round the answer belongs to the round the side opened last.
  m.a.emit('message', { action: 'sync_jawaban', jawaban: 'y', time: 3, isHost: true });
  const untagged = await m.b.next('sync_jawaban', from + 1);
  assert.equal(untagged.round, 2);
  assert.equal((await env.server.games.get(m.id)).sides.a.relayed[2], 3);
});

test('a side away for the departure time forfeits: the one who stayed is told and wins', async (t) => {
  const env = await startServer({ departureMs: 300 });
  t.after(() => env.stop());
  const m = await startedMatch(t, env, '100045', '100048');
  await playRound(m, 0);
  const xpBefore = await env.server.users.xp('100045');
  const from = m.a.messages.length;
  m.b.close();
  const started = Date.now();
  const told = await m.a.take('opponent_left', from);
  const waited = Date.now() - started;
  assert.ok(waited >= 250 && waited < 2000, `told after ${waited} ms`);
  const game = await env.server.games.get(m.id);
  assert.equal(game.status, 'finished');
  assert.equal(game.result.winner, 'a');
  assert.deepEqual(game.result.totals, { a: game.result.points.a + 35 + 90, b: 35 });
  assert.equal(told.total_xp_a, String(xpBefore + game.result.totals.a));
  assert.equal(told.h2hScore, '1-0');
  assert.equal(await env.server.users.xp('100045'), xpBefore + game.result.totals.a, 'XP as for a win');

  // Stored so: both see the stayer's win in the game's result.
  const mine = await m.host.post(`/api/loadresultdata/player/100045/${m.id}`);
  const theirs = await m.guest.post(`/api/loadresultdata/player/100048/${m.id}`);
  assert.equal(mine.player_a_score, String(game.result.totals.a));
  assert.equal(mine.player_b_score, '35');
  assert.equal(theirs.player_a_score, '35');
  // The message stays queued for the one who stayed until acknowledged.
  assert.equal((await env.server.realtime.outbox(m.id, 'a')).filter((x) => x.action === 'opponent_left').length, 0);
  assert.equal(m.b.messages.filter((x) => x.action === 'opponent_left').length, 0);
});

test('a side back within the departure time plays on; the message waits for a side away too', async (t) => {
  const env = await startServer({ departureMs: 400 });
  t.after(() => env.stop());
  const m = await startedMatch(t, env, '100051', '100054');
  m.b.socket.disconnect();
  await sleep(200);
  m.b.socket.connect();
  await m.b.connected();
  await sleep(400);
  assert.equal((await env.server.games.get(m.id)).status, 'playing', 'back in time');
  await playRound(m, 0);

  // Both away: nobody wins while both are; a comes back after b's time and wins.
  m.a.socket.disconnect();
  await sleep(50);
  m.b.socket.disconnect();
  await sleep(600);
  assert.equal((await env.server.games.get(m.id)).status, 'playing');
  m.a.socket.connect();
  await m.a.connected();
  await sleep(50);
  const game = await env.server.games.get(m.id);
  assert.equal(game.status, 'finished');
  assert.equal(game.result.winner, 'a');
  m.a.emit('fetchUnsentMsg', { action: 'all' });
  await m.a.take('opponent_left');
});

test('a player who leaves a match against a bot loses it to the bot', async (t) => {
  const env = await startServer({ departureMs: 200 });
  t.after(() => env.stop());
  const host = new Player(env.base, '100057');
  await host.login();
  const c = await host.post('/api/game/topic/Geometri/player/100057/name/Budi_S./opponent/900001/challenge');
  const a = Channel.of(host, c.gameId);
  t.after(() => a.close());
  await a.connected();
  const ids = { userId: '100057', side: 'a', gameId: c.gameId };
  a.emit('joinGame', ids);
  await a.take('confirm_start_game');
  a.emit('confirmStartGame', ids);
  await a.take('load_game_data');
  a.emit('startGame', ids);
  await a.take('start_game');
  a.close();
  await sleep(500);
  const game = await env.server.games.get(c.gameId);
  assert.equal(game.status, 'finished');
  assert.equal(game.result.winner, 'b');
});

test('after a restart, a side of a match in play that does not come back forfeits', async (t) => {
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-departure-'));
  const statePath = path.join(dir, 'state.sqlite');
  const first = await startServer({ statePath });
  const m = await startedMatch(t, first, '100059', '100062');
  await playRound(m, 0);
  m.a.close();
  m.b.close();
  await first.stop();

  const second = await startServer({ statePath, departureMs: 300 });
  t.after(() => second.stop());
  m.host.base = second.base;
  const back = Channel.of(m.host, m.id);
  t.after(() => back.close());
  await back.connected();
  back.emit('fetchUnsentMsg', { action: 'all' });
  await back.take('opponent_left');
  const game = await second.server.games.get(m.id);
  assert.equal(game.status, 'finished');
  assert.equal(game.result.winner, 'a');
});
