'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player } = require('../test-support/harness');

test('Graph emulation', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const main = new Player(env.base, '100001');
  const login = await main.devLogin('user_friends,user_location');
  assert.deepEqual(login.permissions.split(',').sort(), ['public_profile', 'user_friends', 'user_location']);

  await t.test('tokens are required and checked', async () => {
    const cases = [
      ['/graph/me', 104],
      ['/graph/me?access_token=forged', 190],
      ['/graph/me/friends?access_token=', 104],
    ];
    for (const [path, code] of cases) {
      const r = await fetch(`${env.base}${path}`);
      assert.equal(r.status, 400);
      const body = await r.json();
      assert.equal(body.error.type, 'OAuthException');
      assert.equal(body.error.code, code);
    }
    const r = await fetch(`${env.base}/graph/me`, { headers: { Authorization: `Bearer ${main.token}` } });
    assert.equal(r.status, 200);
    const bad = await fetch(`${env.base}/graph/dev/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"user_id":"nobody"}' });
    assert.equal(bad.status, 400);
  });

  await t.test('profiles with fields, pictures and the fixed test players', async () => {
    const me = await main.graph('/me', { fields: 'cover,id,location,last_name,first_name' });
    assert.deepEqual([me.json.id, me.json.first_name, me.json.last_name, me.json.location.name], ['100001', 'Budi', 'Santoso', 'Bandung, Indonesia']);
    assert.equal((await fetch(me.json.cover.source)).status, 200);
    const other = await main.graph('/100002', { fields: 'id,first_name,last_name,location,cover,picture.width(86).height(86)' });
    assert.deepEqual([other.json.picture.data.width, other.json.picture.data.height], [86, 86]);
    const pic = await main.graph('/me/picture', { width: '86', height: '86', redirect: 'false' });
    assert.equal((await fetch(pic.json.data.url)).headers.get('content-type'), 'image/png');
    const redirect = await fetch(`${env.base}/graph/100002/picture?access_token=${main.token}`, { redirect: 'manual' });
    assert.equal(redirect.status, 302);
    for (const [path, params] of [['/a', {}], ['/b/picture', { redirect: 'false' }], ['/999', {}], ['/me', { fields: 'password' }], ['/me', { fields: 'picture.width(99999)' }]]) {
      const r = await main.graph(path, params);
      assert.equal(r.status, 400, path);
      assert.equal(r.json.error.code, 100, path);
    }
    // Another player's city only with that player's consent, given at a login.
    const shy = new Player(env.base, '100003');
    await shy.devLogin('public_profile');
    assert.equal((await main.graph('/100003', { fields: 'id,location' })).json.location, undefined);
    assert.equal((await shy.graph('/me', { fields: 'location' })).json.location, undefined);
    await shy.devLogin('user_location');
    assert.equal((await main.graph('/100003', { fields: 'location' })).json.location.name, 'Bogor, Indonesia');
    assert.equal((await main.graph('/900001', { fields: 'location' })).json.location.name, 'Surabaya, Indonesia', 'a bot\'s profile is the server\'s');
    const a = new Player(env.base, 'a');
    await a.devLogin();
    const aMe = await a.graph('/me', { fields: 'cover,id,location,last_name,first_name' });
    assert.deepEqual(aMe.json, { id: 'a', first_name: 'Pemain', last_name: 'A' });
  });

  await t.test('friends come in pages whose next URL carries limit, offset and __after_id', async () => {
    const seen = [];
    let params = { fields: 'name,id,picture', limit: '5000', offset: '0' };
    for (let pages = 0; pages < 10; pages++) {
      const r = await main.graph('/me/friends', params);
      assert.equal(r.status, 200);
      assert.ok(r.json.data.length <= 25);
      for (const f of r.json.data) {
        assert.equal(typeof f.name, 'string');
        assert.match(f.picture.data.url, /^http:\/\//);
        seen.push(f.id);
      }
      if (!r.json.paging.next) break;
      const next = new URL(r.json.paging.next);
      assert.equal(next.searchParams.get('access_token'), null, 'the token is not echoed');
      params = Object.fromEntries(['limit', 'offset', '__after_id', 'fields'].map((k) => [k, next.searchParams.get(k)]));
      assert.equal(params.__after_id, seen[seen.length - 1]);
    }
    assert.equal(new Set(seen).size, seen.length, 'no friend twice');
    assert.ok(seen.length > 25, 'more than one page');
    assert.ok(seen.includes('900001'), 'bots play');

    const inv = await main.graph('/me/invitable_friends', { limit: '300', offset: '0' });
    assert.ok(inv.json.data.length > 0);
    assert.ok(seen.length + inv.json.data.length >= 60, 'the main test user has 60+ friends');
    assert.ok(inv.json.data.every((f) => !seen.includes(f.id)));

    // An app request to an invitable friend names the friend's user id.
    const req = await fetch(`${env.base}/graph/me/apprequests?access_token=${main.token}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ message: 'Ayo Main brenvia juga!!', title: 'Brenvia', to: inv.json.data[0].id }),
    });
    const body = await req.json();
    assert.match(body.request, /^[0-9]+$/);
    assert.equal(body.to.length, 1);
    assert.match(body.to[0], /^1000[0-9]{2}$/);
    const refused = await fetch(`${env.base}/graph/me/apprequests?access_token=${main.token}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ message: 'x', to: 'not-a-friend' }),
    });
    assert.equal(refused.status, 400);

    const perms = await main.graph('/me/permissions');
    assert.ok(perms.json.data.some((p) => p.permission === 'user_friends' && p.status === 'granted'));
  });
});

test('statuses of bad requests: a body too large, a path that is not percent-encoding, on every router', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const big = 'x'.repeat(10 * 1024 * 1024);
  const cases = [
    ['POST', '/graph/dev/login', JSON.stringify({ user_id: '100001', permissions: big }), 413, 'graph'],
    ['POST', '/graph/me/apprequests', `{"message":"${big}"}`, 413, 'graph'],
    ['GET', '/graph/%', undefined, 400, 'graph'],
    ['GET', '/graph/%E0%A4%A/picture', undefined, 400, 'graph'],
    ['POST', '/api/loadMainMenuData/100001', big, 413, 'plain'],
    ['POST', '/api/loadMainMenuData/%', '{}', 400, 'plain'],
    ['POST', '/graph/dev/login', '{"user_id":', 400, 'graph'],
  ];
  for (const [method, path, body, status, shape] of cases) {
    const r = await fetch(`${env.base}${path}`, { method, body, headers: body ? { 'Content-Type': 'application/json' } : {} });
    assert.equal(r.status, status, `${method} ${path}`);
    const json = await r.json();
    if (shape === 'graph') assert.equal(typeof json.error.message, 'string', path);
    else assert.equal(typeof json.error, 'string', path);
  }
  assert.equal(env.lines.filter((l) => /internal error/.test(l)).length, 0);
});

test('development-login tokens expire and are pruned', async (t) => {
  // Long enough for the steps below on a busy machine (the login's hash alone takes a while).
  const env = await startServer({ tokenLifetimeMs: 2000 });
  t.after(() => env.stop());
  const p = new Player(env.base, '100002');
  const login = await p.devLogin();
  assert.equal(login.expires_in, 2);
  assert.equal((await p.graph('/me')).status, 200);
  assert.equal((await p.login()).isSuccess, true);
  await p.post('/api/loadMainMenuData/100002');
  await new Promise((r) => setTimeout(r, 2100));
  const session = await p.raw('/api/loadMainMenuData/100002');
  assert.deepEqual([session.status, session.json.error], [403, 'the login has expired; log in again'], 'the REST session ends with the token');
  const expired = await p.graph('/me');
  assert.deepEqual([expired.status, expired.json.error.code], [400, 190]);
  assert.equal((await p.raw(`/api/login/user/100002/token/${p.token}/regid/null`, { nonce: false })).status, 403);
  const count = async () => (await env.server.store.get('SELECT count(*) AS n FROM tokens')).n;
  assert.equal(await count(), 1);
  await env.server.sweep();
  assert.equal(await count(), 0, 'the sweep drops what has expired');
});
