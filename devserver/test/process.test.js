'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Player } = require('../test-support/harness');

const SERVER = path.join(__dirname, '..', 'server.js');

// Starts server.js on free ports and resolves with its ready line and addresses.
function run(args) {
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--push-port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => {
    err += d;
  });
  const ready = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = /game (http:\/\/\S+) .*push (http:\/\/\S+)/.exec(out);
      if (m) resolve({ line: out.trim(), base: m[1], push: m[2] });
    });
    child.on('exit', (code) => reject(new Error(`exited ${code}: ${err}`)));
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, ready, exited, stderr: () => err };
}

test('server.js prints one ready line, keeps its state file and stops cleanly on SIGTERM', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const state = path.join(dir, 'state.json');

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

  const saved = JSON.parse(fs.readFileSync(state, 'utf8'));
  assert.equal(saved.games[gameId].topic, 'Aritmetika');
  assert.ok(!JSON.stringify(saved).includes(p.token));

  // A second run loads the snapshot: the player and his nonce are still known.
  const second = run(['--state', state]);
  const again = await second.ready;
  p.base = again.base;
  const menu = await p.post('/api/loadMainMenuData/100003');
  assert.deepEqual(menu.invitations, []);
  const c2 = await p.post('/api/game/topic/Aritmetika/player/100003/name/Agus/opponent/100006/challenge');
  assert.equal(Number(c2.gameId), Number(gameId) + 1);
  second.child.kill('SIGTERM');
  assert.equal((await second.exited).code, 0);
});

test('server.js refuses bad settings and a broken state file', async () => {
  const bad = run(['--nonce-check', 'sometimes']);
  await assert.rejects(bad.ready, /exited 2/);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const state = path.join(dir, 'state.json');
  fs.writeFileSync(state, '{not json');
  const broken = run(['--state', state]);
  await assert.rejects(broken.ready, /exited 1: .*not JSON/);
  assert.equal(fs.readFileSync(state, 'utf8'), '{not json', 'a broken file is left alone');
});
