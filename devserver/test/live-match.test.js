'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, Channel, livePush, decompressJson, sleep } = require('../test-support/harness');

const rightAnswer = (q) => q.answers.find((a) => a.correct);
const wrongAnswer = (q) => q.answers.find((a) => !a.correct);

// Challenge from host to guest, where the guest has an open push stream.
async function liveGame(env, hostId, guestId, topic) {
  const host = new Player(env.base, hostId);
  await host.login();
  const guest = new Player(env.base, guestId);
  const push = await livePush(guest, env.push);
  const c = await host.post(`/api/game/topic/${topic}/player/${hostId}/name/Budi_S./opponent/${guestId}/challenge`);
  return { host, guest, push, c };
}

// The channel handshake of one side: join, confirm, load, start.
async function handshake(channel, ids) {
  await channel.connected();
  channel.emit('joinGame', JSON.stringify(ids));
  await channel.take('confirm_start_game');
  channel.emit('confirmStartGame', ids);
  return channel.take('load_game_data');
}

test('live match between two sockets, with a dropped connection recovered by fetchUnsentMsg', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { host, guest, push, c } = await liveGame(env, '100061', '100064', 'Ibu_Kota_Dunia');
  t.after(() => push.close());
  assert.equal(c.waitForOpponent, true);
  const id = c.gameId;
  const challenge = await push.next();
  assert.deepEqual(challenge, {
    action: 'challenge',
    game_id: id,
    user_name: 'Budi S.',
    userIdLawan: '100061',
    topicName: 'Ibu Kota Dunia',
    pangkatLawan: 'Pemula',
  });

  const a = Channel.of(host, id);
  const b = Channel.of(guest, id);
  t.after(() => {
    a.close();
    b.close();
  });
  const loadA = await handshake(a, { userId: '100061', side: 'a', gameId: id });
  const loadB = await handshake(b, { userId: '100064', side: 'b', gameId: id });
  assert.deepEqual([loadA['id-a'], loadA['id-b'], loadA.topic], ['100061', '100064', 'Ibu Kota Dunia']);
  assert.equal(loadB.soal, loadA.soal);
  const soal = decompressJson(loadA.soal);
  assert.equal(soal.length, 6);

  a.emit('startGame', { userId: '100061', side: 'a', gameId: id });
  await sleep(30);
  assert.equal(a.messages.filter((m) => m.action === 'start_game').length, 0, 'waits for both sides');
  b.emit('startGame', { userId: '100064', side: 'b', gameId: id });
  await a.take('start_game');
  await b.take('start_game');

  for (let r = 0; r < 6; r++) {
    const fromA = a.messages.length;
    const fromB = b.messages.length;
    a.emit('startSyncTime', { side: 'a', gameId: id });
    b.emit('startSyncTime', { side: 'b', gameId: id });
    await sleep(20);
    // The host is right every round; the guest is wrong in even rounds.
    const answerA = rightAnswer(soal[r]);
    const answerB = r % 2 === 0 ? wrongAnswer(soal[r]) : rightAnswer(soal[r]);
    a.emit('message', { action: 'sync_jawaban', jawaban: answerA.text, time: 0.02, isHost: true });
    const relayed = await b.take('sync_jawaban', fromB);
    assert.deepEqual(relayed, { action: 'sync_jawaban', jawaban: answerA.text, time: 0.02, isHost: true, round: r });
    const ra = await host.post(`/api/realtime/true/game/${id}/player/100061/side/a/indexsoal/${r}/jawaban/${answerA._id}`);
    assert.equal(ra.action, 'wait', 'a live round settles on the channel only');

    if (r === 2) {
      // The guest's connection drops; the round settles while it is away.
      b.socket.disconnect();
      await sleep(30);
      await guest.post(`/api/realtime/true/game/${id}/player/100064/side/b/indexsoal/${r}/jawaban/${answerB._id}`);
      await sleep(30);
      assert.equal(b.messages.slice(fromB).filter((m) => m.action === 'continue_game').length, 0);
      b.socket.connect();
      await b.connected();
      // A reconnecting client does not join again; it sends what it could not (the relay the
      // round waits for) and asks for what it missed.
      b.emit('message', { action: 'sync_jawaban', jawaban: answerB.text, time: 0.03, isHost: false, round: r });
      b.emit('fetchUnsentMsg', { action: 'all' });
      await b.take('continue_game', fromB);
      await a.take('continue_game', fromA);
      continue;
    }
    b.emit('message', { action: 'sync_jawaban', jawaban: answerB.text, time: 0.03, isHost: false });
    await a.take('sync_jawaban', fromA);
    await guest.post(`/api/realtime/true/game/${id}/player/100064/side/b/indexsoal/${r}/jawaban/${answerB._id}`);
    await a.take('continue_game', fromA);
    await b.take('continue_game', fromB);
  }

  // An unacknowledged message is sent again on request.
  const before = a.messages.length;
  a.emit('fetchUnsentMsg', { action: 'continue_game' });
  await sleep(30);
  assert.equal(a.messages.length, before, 'everything was acknowledged');

  const fromA = a.messages.length;
  const fromB = b.messages.length;
  await host.post(`/api/rt/game/${id}/player/100061/side/a/save`);
  await sleep(20);
  assert.equal(a.messages.slice(fromA).length, 0, 'waits for the other save');
  await guest.post(`/api/rt/game/${id}/player/100064/side/b/save`);
  const savedA = await a.take('game_saved', fromA);
  const savedB = await b.take('game_saved', fromB);
  assert.deepEqual(savedA, savedB);
  assert.equal(savedA.h2hScore, '1-0');
  assert.deepEqual([savedA.player_a_pangkat, savedA.player_b_pangkat].map((x) => typeof x), ['string', 'string']);
  const g = await env.server.games.get(id);
  assert.equal(g.result.winner, 'a');
  assert.equal(savedA.total_xp_a, String(g.result.points.a + 35 + 90));
  assert.equal(savedA.total_xp_b, String(g.result.points.b + 35));
  assert.ok(g.result.points.a > g.result.points.b);
  // A retried save after the end changes nothing.
  await guest.post(`/api/rt/game/${id}/player/100064/side/b/save`);
});

test('a live round settles without an answer after its time; messages as JSON text', async (t) => {
  const env = await startServer({ roundTimeoutMs: 150, messageFormat: 'string' });
  t.after(() => env.stop());
  const { host, guest, push, c } = await liveGame(env, '100055', '100058', 'Nusantara');
  t.after(() => push.close());
  const id = c.gameId;
  const a = Channel.of(host, id);
  const b = Channel.of(guest, id);
  t.after(() => {
    a.close();
    b.close();
  });
  await handshake(a, { userId: '100055', side: 'a', gameId: id });
  await handshake(b, { userId: '100058', side: 'b', gameId: id });
  assert.ok(a.raw.every((m) => typeof m === 'string'));
  a.emit('startGame', { userId: '100055', side: 'a', gameId: id });
  b.emit('startGame', { userId: '100058', side: 'b', gameId: id });
  await a.take('start_game');
  await b.take('start_game');
  a.emit('startSyncTime', { side: 'a', gameId: id });
  await sleep(20);
  await host.post(`/api/realtime/true/game/${id}/player/100055/side/a/indexsoal/0/jawaban/-`);
  // The guest never answers; the round is settled for both.
  await a.take('continue_game');
  await b.take('continue_game');
  const late = await guest.post(`/api/realtime/true/game/${id}/player/100058/side/b/indexsoal/0/jawaban/-`);
  assert.equal(late.action, 'wait');
  assert.deepEqual((await env.server.games.get(id)).sides.b.auto.slice(0, 1), [true]);
});

test('the channel refuses bad messages and games that are not live', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { host, push, c } = await liveGame(env, '100050', '100053', 'Geometri');
  t.after(() => push.close());
  const id = c.gameId;
  const x = Channel.of(host, id);
  t.after(() => x.close());
  await x.connected();
  const cases = [
    ['joinGame', { userId: '100056', side: 'a', gameId: id }, /not this connection's player/],
    ['joinGame', { userId: '100053', side: 'b', gameId: id }, /not this connection's side/],
    ['joinGame', { userId: '100050', side: 'a', gameId: '1' }, /does not match/],
    ['joinGame', { userId: '100050', side: 'z', gameId: id }, /side/],
    ['joinGame', 'not json', /JSON object/],
    ['message', { action: 'sync_jawaban', jawaban: 'x', time: 'soon', isHost: true }, /time/],
    ['message', { action: 'other' }, /unknown/],
    ['startSyncTime', { side: 'a', gameId: id }, /not being played/],
    ['startSyncTime', { side: 'b', gameId: id }, /not this connection's side/],
  ];
  for (const [event, arg, pattern] of cases) {
    const from = x.messages.length;
    x.emit(event, arg);
    const err = await x.next('error', from);
    assert.match(err.error, pattern, event);
  }
  assert.equal(x.messages.filter((m) => m.action === 'confirm_start_game').length, 0);

  const notLive = Channel.of(host, '999999', { reconnection: false });
  t.after(() => notLive.close());
  await assert.rejects(notLive.connected(), /not live/);
});

test('emits with a sequence number are acknowledged, and a repeat is acknowledged but not handled again', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { host, guest, push, c } = await liveGame(env, '100061', '100064', 'Ibu_Kota_Dunia');
  t.after(() => push.close());
  const id = c.gameId;
  const idsA = { userId: '100061', side: 'a', gameId: id };
  const idsB = { userId: '100064', side: 'b', gameId: id };
  const a = Channel.of(host, id, { auth: { channel: 'first' } });
  const b = Channel.of(guest, id);
  t.after(() => {
    a.close();
    b.close();
  });
  await a.connected();
  await b.connected();
  const sent = (channel, event, arg, seq) => channel.socket.timeout(2000).emitWithAck(event, arg, seq);

  await sent(a, 'joinGame', JSON.stringify(idsA), 1);
  await a.take('confirm_start_game');
  await sent(a, 'joinGame', JSON.stringify(idsA), 1);
  await handshake(b, idsB);
  await sleep(30);
  assert.equal(a.messages.filter((m) => m.action === 'confirm_start_game').length, 1, 'the repeat is not handled');

  const answer = { action: 'sync_jawaban', jawaban: 'Jakarta', time: 2, isHost: true };
  for (const seq of [2, 2, 1, 3]) await sent(a, 'message', answer, seq);
  await sleep(30);
  assert.equal(b.messages.filter((m) => m.action === 'sync_jawaban').length, 2, 'numbers 2 and 3 once each');
  assert.equal((await env.server.realtime.outbox(id, 'b')).filter((m) => m.action === 'sync_jawaban').length, 2);

  // A refused emit is handled too: its repeat gets no second error.
  await sent(a, 'startSyncTime', { side: 'a', gameId: 'other' }, 4);
  await sent(a, 'startSyncTime', { side: 'a', gameId: 'other' }, 4);
  await sleep(30);
  assert.equal(a.messages.filter((m) => m.action === 'error').length, 1);

  // Another channel of the same side starts its numbers again.
  a.close();
  const again = Channel.of(host, id, { auth: { channel: 'second' } });
  t.after(() => again.close());
  await again.connected();
  const from = b.messages.length;
  await sent(again, 'message', answer, 1);
  await b.next('sync_jawaban', from);
  assert.equal(b.messages.filter((m) => m.action === 'sync_jawaban').length, 3);
});
