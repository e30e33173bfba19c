'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, openPush, livePush, sleep } = require('../test-support/harness');
const { REGISTRATIONS_PER_USER } = require('../lib/push');

const challengePath = (host, opponent) => `/api/game/topic/Peribahasa/player/${host}/name/Fajar/opponent/${opponent}/challenge`;

test('push: registrations, the event stream, and challenges to every stream of the user', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const guest = new Player(env.base, '100005');
  const first = await livePush(guest, env.push);
  const second = await livePush(guest, env.push);
  t.after(() => {
    first.close();
    second.close();
  });
  assert.equal(first.status, 200);
  assert.match(first.contentType, /^text\/event-stream/);

  const host = new Player(env.base, '100008');
  await host.login();
  const c = await host.post(challengePath('100008', '100005'));
  assert.equal(c.waitForOpponent, true);
  for (const stream of [first, second]) {
    const m = await stream.next();
    assert.deepEqual([m.action, m.game_id, m.userIdLawan, m.topicName], ['challenge', c.gameId, '100008', 'Peribahasa']);
  }

  // With its streams closed the user is not live: the challenge is asynchronous and nothing is pushed.
  first.close();
  second.close();
  await sleep(50);
  const later = await host.post(challengePath('100008', '100005'));
  assert.equal(later.waitForOpponent, false);

  for (const [path, status] of [['/events', 400], ['/events?regid=nothex', 400], [`/events?regid=${'A'.repeat(32)}`, 400]]) {
    const r = await fetch(`${env.push}${path}`);
    assert.equal(r.status, status, path);
    assert.equal(typeof (await r.json()).error, 'string');
  }
  const given = await fetch(`${env.push}/register`, { method: 'POST' });
  assert.match((await given.json()).regid, /^[0-9a-f]{32}$/);
  assert.equal((await fetch(`${env.push}/register`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"userId":5}' })).status, 400);
});

test('push: a stream needs a registration bound by a login and its player\'s token; streams are capped', async (t) => {
  const env = await startServer({ streamsPerPlayer: 2 });
  t.after(() => env.stop());
  const guest = new Player(env.base, '100013');
  const regid = 'abcdef0123456789abcdef0123456789';
  await guest.devLogin();
  const other = new Player(env.base, '100014');
  await other.login();
  const refusals = [
    ['an unknown registration', '0123456789abcdef0123456789abcdee', guest.token],
    ['a registration nobody bound', regid, guest.token],
  ];
  for (const [what, id, token] of refusals) assert.equal((await openPush(env.push, id, token)).status, 403, what);
  await guest.login(regid);
  for (const [what, token] of [['no token', null], ['a forged token', 'EAADforged'], ["another player's token", other.token]]) {
    assert.equal((await openPush(env.push, regid, token)).status, 403, what);
  }
  const streams = [await openPush(env.push, regid, guest.token), await openPush(env.push, regid, guest.token)];
  t.after(() => streams.forEach((x) => x.close()));
  assert.deepEqual(streams.map((x) => x.status), [200, 200]);
  const third = await openPush(env.push, regid, guest.token);
  assert.equal(third.status, 429, 'the player\'s streams are capped');
  streams[0].close();
  await sleep(50);
  const again = await openPush(env.push, regid, guest.token);
  t.after(() => again.close());
  assert.equal(again.status, 200, 'a closed stream gives its place back');
});

test('push: a stream that does not read is closed', async (t) => {
  const env = await startServer({ sendBufferCap: 16 * 1024 });
  t.after(() => env.stop());
  const guest = new Player(env.base, '100015');
  const regid = 'abcdef0123456789abcdef0123456780';
  await guest.login(regid);
  // A raw connection that asks for the stream and never reads it.
  const net = require('node:net');
  const url = new URL(env.push);
  const socket = net.connect(Number(url.port), url.hostname);
  t.after(() => socket.destroy());
  await new Promise((resolve) => socket.once('connect', resolve));
  socket.write(`GET /events?regid=${regid} HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer ${guest.token}\r\n\r\n`);
  socket.pause();
  await sleep(50);
  for (let i = 0; i < 20000 && !env.lines.some((l) => /push: a stream does not read/.test(l)); i++) {
    await env.server.push.sendToUser('100015', { action: 'note', text: 'x'.repeat(1000) });
    if (i % 200 === 199) await sleep(5);
  }
  assert.equal(env.lines.filter((l) => /push: a stream does not read/.test(l)).length, 1);
  await sleep(50);
  assert.equal(await env.server.push.hasLiveStream('100015'), false);
});

test('push: a client-made id binds at login, moves with the login, and stays capped', async (t) => {
  const env = await startServer({ pushUnboundTtlMs: 100, pushUnboundCap: 2 });
  t.after(() => env.stop());
  const host = new Player(env.base, '100008');
  await host.login();

  // The login comes first; the stream opened afterwards is already bound.
  const regid = '0123456789abcdef0123456789abcdef';
  const guest = new Player(env.base, '100005');
  await guest.login(regid);
  const stream = await openPush(env.push, regid, guest.token);
  t.after(() => stream.close());
  const c = await host.post(challengePath('100008', '100005'));
  assert.equal(c.waitForOpponent, true);
  assert.equal((await stream.next()).game_id, c.gameId);

  // Another player signing in on the same device takes the id over; the stream opened with the
  // first player's token goes.
  const other = new Player(env.base, '100011');
  await other.login(regid);
  assert.equal((await host.post(challengePath('100008', '100005'))).waitForOpponent, false);
  const taken = await openPush(env.push, regid, other.token);
  t.after(() => taken.close());
  const moved = await host.post(challengePath('100008', '100011'));
  assert.equal((await taken.next()).game_id, moved.gameId);
  await sleep(50);
  assert.equal(stream.events.length, 1, 'the first player\'s stream got nothing more');

  // Unbound registrations: at most two at a time; they expire after a while.
  const register = () => fetch(`${env.push}/register`, { method: 'POST' });
  assert.deepEqual([(await register()).status, (await register()).status, (await register()).status], [200, 200, 503]);
  await sleep(200);
  assert.equal((await register()).status, 200);

  // A player keeps only the latest registrations; older ones are dropped.
  const ids = [];
  for (let i = 0; i < REGISTRATIONS_PER_USER + 2; i += 1) {
    ids.push(i.toString(16).padStart(32, 'e'));
    await other.login(ids[i]);
  }
  const push = env.server.push;
  assert.deepEqual(await push.registrationsOf('100011'), ids.slice(2));
  assert.equal(await push.registration(ids[0]), null);
  assert.equal(await push.registration(regid), null, 'the id taken over earlier was the oldest');
  assert.equal((await push.registration(ids[2])).player_id, '100011');
});
