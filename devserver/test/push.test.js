'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, openPush, sleep } = require('../test-support/harness');
const { REGISTRATIONS_PER_USER } = require('../lib/push');

const challengePath = (host, opponent) => `/api/game/topic/Peribahasa/player/${host}/name/Fajar/opponent/${opponent}/challenge`;

test('push: registrations, the event stream, and challenges to every stream of the user', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const first = await openPush(env.push);
  const second = await openPush(env.push);
  t.after(() => {
    first.close();
    second.close();
  });
  assert.equal(first.status, 200);
  assert.match(first.contentType, /^text\/event-stream/);

  const guest = new Player(env.base, '100005');
  await guest.devLogin();
  await guest.login(first.regid);
  await guest.login(second.regid);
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

  // A registration alone binds no user: only a login with the user's token does.
  const lone = await openPush(env.push);
  t.after(() => lone.close());
  await host.post(challengePath('100008', '100011'));
  await sleep(50);
  assert.equal(lone.events.length, 0);

  for (const [path, status] of [['/events', 400], ['/events?regid=nothex', 400], [`/events?regid=${'A'.repeat(32)}`, 400]]) {
    const r = await fetch(`${env.push}${path}`);
    assert.equal(r.status, status, path);
    assert.equal(typeof (await r.json()).error, 'string');
  }
  const given = await fetch(`${env.push}/register`, { method: 'POST' });
  assert.match((await given.json()).regid, /^[0-9a-f]{32}$/);
  assert.equal((await fetch(`${env.push}/register`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"userId":5}' })).status, 400);
});

test('push: a client-made id binds at login before its stream, moves with the login, and stays capped', async (t) => {
  const env = await startServer({ pushUnboundTtlMs: 100, pushUnboundCap: 2 });
  t.after(() => env.stop());
  const host = new Player(env.base, '100008');
  await host.login();

  // The login comes first; the stream opened afterwards is already bound.
  const regid = '0123456789abcdef0123456789abcdef';
  const guest = new Player(env.base, '100005');
  await guest.login(regid);
  const stream = await openPush(env.push, regid);
  t.after(() => stream.close());
  const c = await host.post(challengePath('100008', '100005'));
  assert.equal(c.waitForOpponent, true);
  assert.equal((await stream.next()).game_id, c.gameId);

  // Another player signing in on the same device takes the id over.
  const other = new Player(env.base, '100011');
  await other.login(regid);
  assert.equal((await host.post(challengePath('100008', '100005'))).waitForOpponent, false);
  const moved = await host.post(challengePath('100008', '100011'));
  assert.equal((await stream.next(2)).game_id, moved.gameId);

  // Unbound registrations: at most two at a time; they expire once no stream holds them.
  const waiting = [await openPush(env.push), await openPush(env.push)];
  const refused = await openPush(env.push);
  assert.equal(refused.status, 503);
  for (const s of waiting) s.close();
  await sleep(200);
  const afterExpiry = await openPush(env.push);
  t.after(() => afterExpiry.close());
  assert.equal(afterExpiry.status, 200);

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
