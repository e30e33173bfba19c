'use strict';
// The development login as an attacker meets it: a secret per player, failures throttled, no way
// in for a bot, and the password-less login only where nobody else can reach it.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, Player, Channel, PASSWORDS } = require('../test-support/harness');
const { createDevServer } = require('../lib/app');

async function devLogin(base, body, headers = {}) {
  const res = await fetch(`${base}/graph/dev/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });
  return { status: res.status, json: await res.json(), retryAfter: res.headers.get('retry-after') };
}

test('the development login needs the player\'s password, kept only as a scrypt hash', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const right = PASSWORDS.get('100002');
  const refused = [
    ['no password', { user_id: '100002' }, 400],
    ['an empty password', { user_id: '100002', password: '' }, 400],
    ['a password that is not a text', { user_id: '100002', password: { $gt: '' } }, 400],
    ['a wrong password', { user_id: '100002', password: `${right}x` }, 401],
    ["another player's password", { user_id: '100002', password: PASSWORDS.get('100003') }, 401],
    ['an unknown player', { user_id: 'nobody', password: right }, 401],
  ];
  for (const [what, body, status] of refused) {
    const r = await devLogin(env.base, body);
    assert.equal(r.status, status, what);
    assert.equal(r.json.error.type, 'OAuthException', what);
    assert.equal(r.json.access_token, undefined, what);
  }
  const ok = await devLogin(env.base, { user_id: '100002', password: right });
  assert.equal(ok.status, 200);
  assert.match(ok.json.access_token, /^EAAD/);

  const rows = await env.server.store.all('SELECT player_id, hash FROM passwords');
  assert.ok(rows.length >= PASSWORDS.size);
  for (const row of rows) {
    assert.match(row.hash, /^scrypt\$[0-9]+\$8\$1\$/);
    assert.ok(!row.hash.includes(PASSWORDS.get(row.player_id)));
  }
});

test('wrong passwords are throttled per player and per address', async (t) => {
  const env = await startServer({ loginFailuresPerPlayer: 3, loginFailuresPerAddress: 5, loginWindowMs: 1000 });
  t.after(() => env.stop());
  for (let i = 0; i < 3; i++) assert.equal((await devLogin(env.base, { user_id: '100005', password: 'tebakan' })).status, 401);
  // The player is locked for the window, even with the right password.
  const locked = await devLogin(env.base, { user_id: '100005', password: PASSWORDS.get('100005') });
  assert.deepEqual([locked.status, locked.json.error.code], [429, 17]);
  assert.ok(Number(locked.retryAfter) >= 1);
  // Two more failures on other players lock the address for everyone coming from it.
  for (const id of ['100006', '100007']) assert.equal((await devLogin(env.base, { user_id: id, password: 'tebakan' })).status, 401);
  assert.equal((await devLogin(env.base, { user_id: '100008', password: PASSWORDS.get('100008') })).status, 429);
  // Refused logins while locked count no further: the lock ends with its window.
  let status = 429;
  for (const until = Date.now() + 5000; status === 429 && Date.now() < until; ) {
    await new Promise((r) => setTimeout(r, 100));
    status = (await devLogin(env.base, { user_id: '100005', password: PASSWORDS.get('100005') })).status;
  }
  assert.equal(status, 200, 'the window ends');
});

test('a missing seed file is written with a password for each development player, for its owner only', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-seed-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = path.join(dir, 'sub', 'passwords.json');
  const env = await startServer({ passwordsFile: file });
  t.after(() => env.stop());
  assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  const seed = JSON.parse(fs.readFileSync(file, 'utf8')).passwords;
  assert.ok(seed['100001'] && seed.a, 'players and the fixed test players');
  assert.equal(seed['900001'], undefined, 'no bot');
  const p = new Player(env.base, '100001', seed['100001']);
  assert.equal((await p.login()).isSuccess, true);
});

test('a bot is never played from outside: no login, no token, no nonce, no REST action, no socket', async (t) => {
  const env = await startServer({ botDelayScale: 50, openDevLogin: true });
  t.after(() => env.stop());
  const bot = '900001';
  for (const body of [{ user_id: bot }, { user_id: bot, password: 'x' }]) {
    const r = await devLogin(env.base, body);
    assert.equal(r.status, 403, JSON.stringify(body));
    assert.equal(r.json.access_token, undefined);
  }
  await assert.rejects(env.server.graph.issueToken(bot, 'public_profile'), /bot/);

  // A token that somehow exists for a bot opens nothing.
  const token = 'EAADbotbotbotbotbotbotbotbotbot';
  const digest = require('node:crypto').createHash('sha256').update(token).digest('hex');
  await env.server.store.run('INSERT INTO tokens (digest, player_id, permissions, expires_at) VALUES (?, ?, ?, ?)', [digest, bot, 'public_profile', Date.now() + 60000]);
  const attacker = new Player(env.base, bot);
  attacker.token = token;
  const login = await attacker.raw(`/api/login/user/${bot}/token/${token}/regid/null`, { nonce: false });
  assert.equal(login.status, 403);
  assert.equal(login.json.nonce, undefined, 'no nonce for a bot');

  const host = new Player(env.base, '100002');
  await host.login();
  const c = await host.post(`/api/game/topic/Geometri/player/100002/name/Siti/opponent/${bot}/challenge`);
  const actions = [
    `/api/loadMainMenuData/${bot}`,
    `/api/game/${c.gameId}/player/${bot}/side/b/start_sync_time`,
    `/api/realtime/true/game/${c.gameId}/player/${bot}/side/b/indexsoal/0/jawaban/-`,
    `/api/rt/game/${c.gameId}/player/${bot}/side/b/save`,
    `/api/game/cancel/topic/Geometri/game/${c.gameId}/player/${bot}`,
    `/api/matchmaking/player/${bot}/cancel`,
  ];
  for (const action of actions) {
    const r = await attacker.raw(action, { body: JSON.stringify({ nonce: '0' }) });
    assert.equal(r.status, 403, action);
    assert.equal(r.json.nonce, undefined, action);
  }
  assert.equal((await env.server.games.get(c.gameId)).status, 'waiting', 'the game is untouched');
  assert.equal(await env.server.store.get('SELECT recent FROM player_nonces WHERE player_id = ?', [bot]), null);

  const x = Channel.of(attacker, c.gameId, { reconnection: false });
  t.after(() => x.close());
  await assert.rejects(x.connected(), /not a player of this game/);
});

test('the password-less login is for loopback only, with one warning line', async (t) => {
  const lines = [];
  const env = await startServer({ openDevLogin: true, log: (l) => lines.push(l) });
  t.after(() => env.stop());
  const r = await devLogin(env.base, { user_id: '100004' });
  assert.equal(r.status, 200);
  assert.equal(lines.filter((l) => /open-dev-login/.test(l)).length, 1);
  for (const host of ['0.0.0.0', '192.168.1.20', '::']) {
    await assert.rejects(createDevServer({ host, port: 0, pushPort: 0, openDevLogin: true, log: () => {} }), /loopback/, host);
  }
});
