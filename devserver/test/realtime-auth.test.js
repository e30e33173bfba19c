'use strict';
// The realtime channel as an attacker meets it, and its limits.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, Channel, openPush, sleep, liveGame, joined } = require('../test-support/harness');

test('a socket that is not a side of the game is refused at the handshake and gets nothing', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { host, guest, stranger, push, id } = await liveGame(env);
  t.after(() => push.close());
  const b = await joined(guest, id, 'b');
  t.after(() => b.close());

  const handshakes = [
    ['no auth', {}],
    ['a claimed side', { userId: guest.userId, side: 'b' }],
    ['the id without a token', { userId: guest.userId }],
    ['a forged token', { userId: guest.userId, token: 'EAADforged' }],
    ["another player's token", { userId: guest.userId, token: stranger.token }],
    ['a stranger with his own token', { userId: stranger.userId, token: stranger.token }],
    ['a token that is not a text', { userId: guest.userId, token: { $ne: null } }],
  ];
  const refused = [];
  for (const [what, auth] of handshakes) {
    const x = new Channel(env.base, id, { auth, reconnection: false });
    refused.push(x);
    await assert.rejects(x.connected(), /not a player of this game/, what);
  }
  // A dropped side is not handed to whoever connects next.
  b.close();
  await sleep(30);
  const after = new Channel(env.base, id, { auth: {}, reconnection: false });
  refused.push(after);
  await assert.rejects(after.connected(), /not a player/);
  await sleep(50);
  for (const x of refused) {
    assert.deepEqual(x.messages, [], 'no game data, no queue, no error messages');
    x.close();
  }
  assert.deepEqual((await env.server.realtime.outbox(id, 'b')).map((m) => m.action), ['confirm_start_game'], 'nothing acknowledged away');

  // The host's own socket cannot speak for the guest.
  const a = await joined(host, id, 'a');
  t.after(() => a.close());
  const cases = [
    ['joinGame', { userId: guest.userId, side: 'b', gameId: id }],
    ['confirmStartGame', { userId: guest.userId, side: 'b', gameId: id }],
    ['startGame', { userId: host.userId, side: 'b', gameId: id }],
    ['message', { action: 'sync_jawaban', jawaban: 'x', time: 1, isHost: false }],
  ];
  for (const [event, arg] of cases) {
    const from = a.messages.length;
    a.emit(event, arg);
    assert.match((await a.next('error', from)).error, /connection's/, event);
  }
  // An acknowledgement only ever removes the sender's own messages.
  a.emit('confirmAck', { action: 'confirm_start_game' });
  a.emit('fetchUnsentMsg', { action: 'all' });
  await sleep(50);
  assert.deepEqual((await env.server.realtime.outbox(id, 'b')).map((m) => m.action), ['confirm_start_game']);
  assert.deepEqual(await env.server.realtime.outbox(id, 'a'), []);
  assert.equal(a.messages.filter((m) => m.action === 'load_game_data').length, 0);
  assert.equal((await env.server.games.get(id)).started.b, false);

  // The guest comes back with his own login and finds his queue as it was.
  const again = Channel.of(guest, id);
  t.after(() => again.close());
  await again.connected();
  again.emit('fetchUnsentMsg', { action: 'all' });
  await again.next('confirm_start_game');
});

test("a bot's side takes no socket, whatever login it shows", async (t) => {
  const env = await startServer({ botDelayScale: 50 });
  t.after(() => env.stop());
  const host = new Player(env.base, '100002');
  await host.login();
  const c = await host.post('/api/game/topic/Geometri/player/100002/name/Siti/opponent/900001/challenge');
  // A token for the bot's id, as no login hands one out.
  const bot = new Player(env.base, '900001');
  bot.token = 'EAADbot-token-made-by-hand';
  const digest = require('node:crypto').createHash('sha256').update(bot.token).digest('hex');
  await env.server.store.run('INSERT INTO tokens (digest, player_id, permissions, expires_at) VALUES (?, ?, ?, ?)', [digest, '900001', 'public_profile', Date.now() + 60000]);
  const x = Channel.of(bot, c.gameId, { reconnection: false });
  t.after(() => x.close());
  await assert.rejects(x.connected(), /not a player of this game/);
});

test('outboxes are capped, replays send at most the cap, and a finished game keeps only "game_saved"', async (t) => {
  const lines = [];
  const env = await startServer({ outboxCap: 5, outboxRetentionMs: 100, log: (l) => lines.push(l) });
  t.after(() => env.stop());
  const { host, guest, push, id } = await liveGame(env);
  t.after(() => push.close());
  const a = await joined(host, id, 'a');
  const b = await joined(guest, id, 'b');
  t.after(() => {
    a.close();
    b.close();
  });
  for (let i = 0; i < 12; i++) a.emit('message', { action: 'sync_jawaban', jawaban: `j${i}`, time: 1, isHost: true });
  for (let waited = 0; waited < 4000 && !b.messages.some((m) => m.jawaban === 'j11'); waited += 10) await sleep(10);
  const queued = await env.server.realtime.outbox(id, 'b');
  assert.deepEqual(
    queued.map((m) => m.jawaban || m.action),
    ['j7', 'j8', 'j9', 'j10', 'j11'],
    'the oldest went first',
  );
  assert.equal(lines.filter((l) => /outbox of game .* is full/.test(l)).length, 1, 'one log line');
  for (let wait = 0; wait < 100 && !b.messages.some((m) => m.jawaban === 'j11'); wait++) await sleep(20);
  const from = b.messages.length;
  b.emit('fetchUnsentMsg', { action: 'all' });
  await sleep(80);
  assert.equal(b.messages.length - from, 5);

  // Play the game out through REST and the channel; the outboxes shrink to "game_saved".
  for (const [ch, player, side] of [[a, host, 'a'], [b, guest, 'b']]) {
    ch.emit('startGame', { userId: player.userId, side, gameId: id });
  }
  await a.next('start_game');
  for (let r = 0; r < 6; r++) {
    for (const [player, side] of [[host, 'a'], [guest, 'b']]) {
      await player.post(`/api/realtime/true/game/${id}/player/${player.userId}/side/${side}/indexsoal/${r}/jawaban/-`);
    }
  }
  await host.post(`/api/rt/game/${id}/player/${host.userId}/side/a/save`);
  await guest.post(`/api/rt/game/${id}/player/${guest.userId}/side/b/save`);
  await a.next('game_saved');
  await b.next('game_saved');
  for (const side of ['a', 'b']) assert.deepEqual((await env.server.realtime.outbox(id, side)).map((m) => m.action), ['game_saved'], side);
  a.emit('confirmAck', { action: 'game_saved' });
  await sleep(30);
  assert.deepEqual(await env.server.realtime.outbox(id, 'a'), []);
  await sleep(120);
  await env.server.sweep();
  assert.deepEqual(await env.server.realtime.outbox(id, 'b'), [], 'gone after the retention time');
  const left = (await env.server.store.get('SELECT count(*) AS n FROM outbox')).n;
  assert.equal(left, 0);
});

test('a socket that sends beyond its event rate is disconnected', async (t) => {
  const lines = [];
  const env = await startServer({ socketEventRate: 20, socketEventBurst: 40, log: (l) => lines.push(l) });
  t.after(() => env.stop());
  const { host, push, id } = await liveGame(env);
  t.after(() => push.close());
  const a = await joined(host, id, 'a', { reconnection: false });
  t.after(() => a.close());
  // A modest pace is fine.
  for (let i = 0; i < 10; i++) {
    a.emit('fetchUnsentMsg', { action: 'confirm_start_game' });
    await sleep(60);
  }
  assert.equal(a.socket.connected, true);
  const gone = new Promise((resolve) => a.socket.once('disconnect', resolve));
  // Each replay of the queued message costs one more: a flood of replays ends the connection.
  for (let i = 0; i < 200; i++) a.emit('fetchUnsentMsg', { action: 'all' });
  assert.equal(await gone, 'io server disconnect');
  assert.equal(lines.filter((l) => /too many events; disconnected/.test(l)).length, 1);
  const sent = a.messages.filter((m) => m.action === 'confirm_start_game').length;
  assert.ok(sent < 60, `${sent} replays went out`);
});
