'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Database = require('better-sqlite3');
const { Player, runServer, sleep } = require('../test-support/harness');

test('a server killed in the middle of its writes keeps every change it acknowledged', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const state = path.join(dir, 'state.sqlite');
  const acknowledged = [];
  const p = new Player('', '100003');
  for (let run = 0; run < 5; run += 1) {
    const server = runServer(['--state', state]);
    p.base = (await server.ready).base;
    if (run === 0) await p.devLogin();
    await p.login();
    let killed = false;
    // Four clients challenge as fast as they can; each reply names a game the server committed.
    const clients = Array.from({ length: 4 }, async () => {
      while (!killed) {
        try {
          const r = await p.raw('/api/game/topic/Aritmetika/player/100003/name/Agus/opponent/100006/challenge');
          if (r.status === 200) acknowledged.push(r.json.gameId);
        } catch {
          return;
        }
      }
    });
    await sleep(150 + Math.floor(Math.random() * 250));
    server.child.kill('SIGKILL');
    killed = true;
    assert.equal((await server.exited).signal, 'SIGKILL');
    await Promise.all(clients);
  }
  assert.ok(acknowledged.length > 20, `only ${acknowledged.length} games were made`);

  const db = new Database(state, { readonly: true });
  assert.equal(db.pragma('integrity_check', { simple: true }), 'ok');
  const stored = new Set(db.prepare("SELECT id FROM games WHERE topic = 'Aritmetika'").all().map((r) => String(r.id)));
  assert.deepEqual(acknowledged.filter((id) => !stored.has(id)), [], 'acknowledged games are all there');
  assert.equal(new Set(acknowledged).size, acknowledged.length, 'no game id was given twice');
  const partial = db
    .prepare('SELECT g.id FROM games g WHERE (SELECT count(*) FROM rounds r WHERE r.game_id = g.id) != 6 OR (SELECT count(*) FROM game_sides s WHERE s.game_id = g.id) != 2')
    .all();
  assert.deepEqual(partial, [], 'every game is whole');
  db.close();
});
