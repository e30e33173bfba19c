'use strict';
// Matchmaking, push and messages across server processes, and the services restarted under a
// match in play.
const test = require('node:test');
const assert = require('node:assert/strict');
const { cluster, PatientPlayer, channel, until, count, startMatch, playRound, save, storedGame, relays, sleep } = require('./support');
const { livePush } = require('../../test-support/harness');

test('two players whose searches reach different processes are paired with each other', async (t) => {
  const c = await cluster(t);
  const players = [new PatientPlayer(c.direct(0), '100031'), new PatientPlayer(c.direct(1), '100032')];
  for (const p of players) await p.login();
  const search = (p) => p.post(`/api/matchmaking/topic/Sepak_Bola/player/${p.userId}/name/Pemain/search`);
  const first = search(players[0]);
  await sleep(300);
  const [a, b] = await Promise.all([first, search(players[1])]);
  assert.deepEqual([a.status, b.status], ['found', 'found']);
  assert.equal(a.gameId, b.gameId);
  assert.deepEqual([a.side, a.userIdLawan, b.side, b.userIdLawan], ['a', '100032', 'b', '100031']);
  const { game } = await storedGame(c, a.gameId);
  assert.deepEqual([game.mode, game.status, game.sides.a.user, game.sides.b.user], ['live', 'waiting', '100031', '100032']);
});

test('a player alone gets a bot after the time limit, which plays from its owner\'s process to a channel held by another', async (t) => {
  const c = await cluster(t, { serverArgs: ['--match-bot-after', '2', '--bot-delay-scale', '0.05'] });
  const p = new PatientPlayer(c.direct(0), '100035');
  await p.login();
  const started = Date.now();
  let r = { status: 'waiting' };
  while (r.status === 'waiting') r = await p.post(`/api/matchmaking/topic/Sepak_Bola/player/${p.userId}/name/Pemain/search`);
  assert.ok(Date.now() - started >= 1900, 'not before the time limit');
  assert.deepEqual([r.status, r.side], ['found', 'a']);
  assert.match(r.userIdLawan, /^9000[0-9]{2}$/);
  const { owner } = await storedGame(c, r.gameId);
  assert.equal(owner.split(':')[1], String(c.servers[0].child.pid), 'the process that paired owns the game');

  const ch = channel(p, c.direct(1), r.gameId);
  t.after(() => ch.close());
  await ch.connected();
  const ids = { userId: p.userId, side: 'a', gameId: r.gameId };
  ch.emit('joinGame', ids);
  await ch.next('confirm_start_game', 0, 10000);
  ch.emit('confirmStartGame', ids);
  await ch.next('load_game_data', 0, 10000);
  ch.emit('startGame', ids);
  await ch.next('start_game', 0, 10000);
  ch.emit('startSyncTime', { side: 'a', gameId: r.gameId, round: 0 });
  const botAnswer = await ch.next('sync_jawaban', 0, 10000);
  assert.equal(botAnswer.isHost, false);
});

test('a challenge made through one process reaches the push stream held by another, and its acceptance starts the match', async (t) => {
  const c = await cluster(t);
  const host = new PatientPlayer(c.direct(0), '100041');
  await host.login();
  const guest = new PatientPlayer(c.direct(1), '100044');
  const stream = await livePush(guest, c.directPush(1));
  t.after(() => stream.close());
  const made = await host.post('/api/game/topic/Geometri/player/100041/name/Budi/opponent/100044/challenge');
  assert.equal(made.waitForOpponent, true, 'the stream held by the other process counts as live');
  const pushed = await stream.next();
  assert.deepEqual([pushed.action, pushed.game_id, pushed.userIdLawan], ['challenge', made.gameId, '100041']);

  // The popup's acceptance: the guest joins the channel (through the other process).
  const a = channel(host, c.direct(0), made.gameId);
  const b = channel(guest, c.direct(1), made.gameId);
  t.after(() => [a, b].forEach((ch) => ch.close()));
  await a.connected();
  await b.connected();
  for (const [ch, p, side] of [[a, host, 'a'], [b, guest, 'b']]) {
    ch.emit('joinGame', { userId: p.userId, side, gameId: made.gameId });
    await ch.next('confirm_start_game', 0, 10000);
    ch.emit('startGame', { userId: p.userId, side, gameId: made.gameId });
  }
  await a.next('start_game', 0, 10000);
  await b.next('start_game', 0, 10000);
});

test('redis-server and PostgreSQL restarted under a match: messages resume, requests meanwhile get 503, nothing acknowledged is lost', async (t) => {
  const c = await cluster(t);
  const match = await startMatch({ rest: c.base, pushBase: c.push, hostBase: c.direct(0), guestBase: c.direct(1), hostId: '100051', guestId: '100054' });
  t.after(() => [match.a, match.b].forEach((ch) => ch.close()));
  const reported = [await playRound(match, 0)];

  // Redis away: the host's relay of round 2, handled by its process, cannot reach the guest's
  // (and no process ends over the message it could not publish); once Redis is back the guest's
  // process sends it from the outbox, unasked, and the messages between the processes go
  // through Redis again.
  await c.redis.stop();
  const hostAnswer = match.soal[1].answers[0];
  match.a.emit('startSyncTime', { side: 'a', gameId: match.id, round: 1 });
  match.a.emit('message', { action: 'sync_jawaban', jawaban: hostAnswer.text, time: 2.1, isHost: true, round: 1 });
  await sleep(1000);
  assert.deepEqual(relays(match.b), [match.soal[0].answers[0].text], 'nothing crossed while Redis was away');
  await c.redis.restart();
  await until('the relay after Redis came back', () => relays(match.b).includes(hostAnswer.text));
  reported.push(await playRound(match, 1, undefined, { opened: ['a'] }));
  assert.deepEqual(c.servers.map((s) => s.child.exitCode), [null, null], 'every process runs on');

  // PostgreSQL away: requests in that window get 503; once it is back they succeed.
  const statuses = [];
  const probe = new PatientPlayer(c.base, '100057');
  await probe.login();
  const stopping = c.postgres.stop();
  await stopping;
  for (let i = 0; i < 3; i++) {
    const r = await fetch(`${c.direct(i % 2)}/api/loadMainMenuData/100057`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
    statuses.push(r.status);
  }
  assert.deepEqual(statuses, [503, 503, 503]);
  // A report sent now waits (its client tries again) and is stored once the database is back.
  const late = match.host.post(`/api/game/${match.id}/player/${match.host.userId}/side/a/start_sync_time`);
  await sleep(500);
  await c.postgres.restart();
  await late;
  const before = [count(match.a, 'continue_game'), count(match.b, 'continue_game')];
  for (const [p, side] of [[match.host, 'a'], [match.guest, 'b']]) {
    if (side === 'b') await p.post(`/api/game/${match.id}/player/${p.userId}/side/b/start_sync_time`);
    await p.post(`/api/realtime/true/game/${match.id}/player/${p.userId}/side/${side}/indexsoal/2/jawaban/${match.soal[2].answers[2]._id}`);
  }
  reported.push({ a: match.soal[2].answers[2]._id, b: match.soal[2].answers[2]._id });
  await until('the end of round 3', () => count(match.a, 'continue_game') > before[0] && count(match.b, 'continue_game') > before[1]);
  for (let r = 3; r < 6; r++) reported.push(await playRound(match, r));
  const saved = await save(match);
  assert.deepEqual(saved[0], saved[1]);
  const { game } = await storedGame(c, match.id);
  assert.equal(game.status, 'finished');
  for (const side of ['a', 'b']) assert.deepEqual(game.sides[side].answers, reported.map((r) => r[side]), side);
});

test('a challenge made through one process while Redis is away reaches the push stream held by another once Redis is back, once', async (t) => {
  const c = await cluster(t);
  const host = new PatientPlayer(c.direct(0), '100061');
  await host.login();
  const guest = new PatientPlayer(c.direct(1), '100064');
  const stream = await livePush(guest, c.directPush(1));
  t.after(() => stream.close());

  await c.redis.stop();
  const made = await host.post('/api/game/topic/Geometri/player/100061/name/Budi/opponent/100064/challenge');
  assert.equal(made.waitForOpponent, true, 'a stream another process may hold counts as live');
  await sleep(1000);
  assert.deepEqual(stream.events, [], 'nothing crossed while Redis was away');
  const held = async () => Number((await (await fetch(`${c.direct(0)}/metrics`)).text()).match(/^brenvia_hub_held_messages (\d+)$/m)[1]);
  assert.ok((await held()) >= 1, 'the notice waits in the process that published it');

  await c.redis.restart();
  const pushed = await stream.next(1, 15000);
  assert.deepEqual([pushed.action, pushed.game_id, pushed.userIdLawan], ['challenge', made.gameId, '100061']);
  // A later challenge comes after it, and the held one does not come again.
  const after = await host.post('/api/game/topic/Geometri/player/100061/name/Budi/opponent/100064/challenge');
  await stream.next(2, 15000);
  await sleep(2000);
  assert.deepEqual(stream.events.map((e) => e.game_id), [made.gameId, after.gameId]);
  assert.equal(await held(), 0);
});
