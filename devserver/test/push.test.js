'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, openPush, sleep } = require('../test-support/harness');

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
  const c = await host.post('/api/game/topic/Peribahasa/player/100008/name/Fajar/opponent/100005/challenge');
  assert.equal(c.waitForOpponent, true);
  for (const stream of [first, second]) {
    const m = await stream.next();
    assert.deepEqual([m.action, m.game_id, m.userIdLawan, m.topicName], ['challenge', c.gameId, '100008', 'Peribahasa']);
  }

  // With its streams closed the user is not live: the challenge is asynchronous and nothing is pushed.
  first.close();
  second.close();
  await sleep(50);
  const later = await host.post('/api/game/topic/Peribahasa/player/100008/name/Fajar/opponent/100005/challenge');
  assert.equal(later.waitForOpponent, false);

  // A registration alone binds no user: only a login with the user's token does.
  const lone = await openPush(env.push);
  t.after(() => lone.close());
  await host.post('/api/game/topic/Peribahasa/player/100008/name/Fajar/opponent/100011/challenge');
  await sleep(50);
  assert.equal(lone.events.length, 0);

  for (const [path, status] of [['/events', 400], ['/events?regid=nothex', 400], ['/events?regid=0123456789abcdef0123456789abcdef', 404]]) {
    const r = await fetch(`${env.push}${path}`);
    assert.equal(r.status, status, path);
    assert.equal(typeof (await r.json()).error, 'string');
  }
  assert.equal((await fetch(`${env.push}/register`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"userId":5}' })).status, 400);
});
