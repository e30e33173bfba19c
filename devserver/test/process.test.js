'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Player, runServer: run, backend, readState } = require('../test-support/harness');
const { SCHEMA_VERSION } = require('../lib/store');

test('server.js prints one ready line, keeps its database and stops cleanly on SIGTERM', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const state = path.join(dir, 'state.sqlite');

  const first = run(['--state', state, '--log-requests']);
  const { line, base, push } = await first.ready;
  assert.equal(line.split('\n').length, 1);
  assert.equal((await fetch(`${base}/health`)).status, 200);
  assert.equal((await fetch(`${push}/health`)).status, 200);
  const p = new Player(base, '100003');
  await p.devLogin();
  await p.login();
  const { gameId } = await p.post('/api/game/topic/Aritmetika/player/100003/name/Agus/opponent/100006/challenge');
  first.child.kill('SIGTERM');
  assert.deepEqual(await first.exited, { code: 0, signal: null });
  assert.doesNotMatch(first.stderr(), new RegExp(p.token), 'tokens are never logged');
  assert.match(first.stderr(), /\/api\/login\/user\/100003\/token\/\*\*\*\/regid\/null 200/);

  const [version] = await readState(state, "SELECT value FROM meta WHERE key = 'schema_version'");
  assert.equal(version.value, String(SCHEMA_VERSION));
  assert.deepEqual(await readState(state, `SELECT topic FROM games WHERE id = ${Number(gameId)}`), [{ topic: 'Aritmetika' }]);
  const tokens = await readState(state, "SELECT digest FROM tokens WHERE player_id = '100003'");
  assert.equal(tokens.length, 1);
  assert.match(tokens[0].digest, /^[0-9a-f]{64}$/);
  if (backend === 'sqlite') {
    const db = new Database(state, { readonly: true });
    assert.equal(db.pragma('journal_mode', { simple: true }), 'wal');
    db.close();
    assert.ok(!fs.readFileSync(state).includes(p.token), 'the token is kept only as a digest');
  }

  // A second run opens the database: the player, his nonce and his token are still known.
  const second = run(['--state', state]);
  const again = await second.ready;
  p.base = again.base;
  const menu = await p.post('/api/loadMainMenuData/100003');
  assert.deepEqual(menu.invitations, []);
  const c2 = await p.post('/api/game/topic/Aritmetika/player/100003/name/Agus/opponent/100006/challenge');
  assert.equal(Number(c2.gameId), Number(gameId) + 1);
  assert.equal((await p.login()).isSuccess, true, 'the Graph login of the first run still counts');
  second.child.kill('SIGTERM');
  assert.equal((await second.exited).code, 0);
});

test('server.js refuses bad settings and a file that is not its database', { skip: backend !== 'sqlite' && 'SQLite state files' }, async () => {
  const bad = run(['--nonce-check', 'sometimes']);
  await assert.rejects(bad.ready, /exited 2/);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const state = path.join(dir, 'state.json');
  fs.writeFileSync(state, '{not json');
  const broken = run(['--state', state]);
  await assert.rejects(broken.ready, /exited 1: .*not a database/);
  assert.equal(fs.readFileSync(state, 'utf8'), '{not json', 'a broken file is left alone');

  const newer = path.join(dir, 'newer.sqlite');
  const db = new Database(newer);
  db.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL); INSERT INTO meta VALUES ('schema_version', '99')");
  db.close();
  await assert.rejects(run(['--state', newer]).ready, new RegExp(`exited 1: .*schema version 99, not ${SCHEMA_VERSION}`));
  const other = path.join(dir, 'other.sqlite');
  const db2 = new Database(other);
  db2.exec('CREATE TABLE notes (text TEXT)');
  db2.close();
  await assert.rejects(run(['--state', other]).ready, /exited 1: .*database of something else/);
});
