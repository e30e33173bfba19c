'use strict';
// What a flood of games, writes and reads may take of the server: its log on disk, the games it
// holds in memory, the games one player may open.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const Database = require('better-sqlite3');
const { startServer, loggedIn, decompressJson, sleep, backend } = require('../test-support/harness');
const { createStore } = require('../lib/store');

const challenge = (p, opponent, subtopic = 'Geometri') => p.raw(`/api/game/topic/${subtopic}/player/${p.userId}/name/Budi/opponent/${opponent}/challenge`);

const sqliteOnly = { skip: backend !== 'sqlite' && 'SQLite state files' };
const tempDir = (t, prefix) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
};

test('the write-ahead log stays below its limit under a flood of writes and is gone after a stop', sqliteOnly, async (t) => {
  const dir = tempDir(t, 'devserver-wal-');
  const file = path.join(dir, 'state.sqlite');
  const limit = 256 * 1024;
  const store = await createStore({ file, walLimitBytes: limit, checkpointIntervalMs: 20 });
  const put = (player) => store.tx(() => store.run('INSERT INTO player_nonces (player_id, recent) VALUES (?, ?)', [player, 'x'.repeat(4000)]));
  const wal = () => (fs.existsSync(`${file}-wal`) ? fs.statSync(`${file}-wal`).size : 0);
  let largest = 0;
  for (let round = 0; round < 40; round++) {
    // About 100 kB of pages a round, each in transactions of its own.
    for (let i = 0; i < 25; i++) await put(`p${round}:${i}`);
    await sleep(25);
    largest = Math.max(largest, wal());
  }
  assert.ok(largest < 4 * limit, `the log reached ${largest} bytes`);
  await store.close();
  assert.equal(wal(), 0, 'a stopped server leaves no log');
});

test('a store closes when its folder was removed, before or after its checkpointer came up', sqliteOnly, async (t) => {
  // The checkpointer ends by itself when the file is gone as it starts: close() must not wait
  // for an answer from it.
  const cases = [
    { name: 'removed at once', before: 0, after: 200 },
    { name: 'removed once it runs', before: 200, after: 0 },
  ];
  for (const c of cases) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-gone-'));
    const store = await createStore({ file: path.join(dir, 'state.sqlite'), checkpointIntervalMs: 20 });
    await sleep(c.before);
    fs.rmSync(dir, { recursive: true, force: true });
    await sleep(c.after);
    let timer;
    const hung = new Promise((resolve) => (timer = setTimeout(resolve, 3000, 'hung')));
    const outcome = await Promise.race([store.close().then(() => 'closed'), hung]);
    clearTimeout(timer);
    assert.equal(outcome, 'closed', c.name);
  }
});

test('a state file that cannot be written, or that is not ours, is refused and left as it was', sqliteOnly, async (t) => {
  const dir = tempDir(t, 'devserver-refuse-');
  const readOnly = path.join(dir, 'readonly.sqlite');
  await (await createStore({ file: readOnly })).close();
  fs.chmodSync(readOnly, 0o444);
  const before = fs.readFileSync(readOnly);
  // Permissions do not bind root: then another user opens it.
  const asRoot = process.getuid() === 0;
  if (asRoot) fs.chmodSync(dir, 0o755);
  const open = `require(${JSON.stringify(require.resolve('../lib/store'))}).createStore({ file: process.argv[1] }).catch((e) => { console.error(e.message); process.exit(1); })`;
  const opened = spawnSync(process.execPath, ['-e', open, readOnly], {
    encoding: 'utf8',
    ...(asRoot ? { uid: 65534, gid: 65534 } : {}),
  });
  assert.notEqual(opened.status, 0);
  assert.match(opened.stderr, /state file .* cannot be written/);
  assert.deepEqual(fs.readFileSync(readOnly), before);

  const other = path.join(dir, 'other.sqlite');
  const db = new Database(other);
  db.exec('CREATE TABLE notes (text TEXT)');
  db.close();
  const theirs = fs.readFileSync(other);
  await assert.rejects(createStore({ file: other }), /database of something else/);
  assert.deepEqual(fs.readFileSync(other), theirs, 'not even switched to WAL');
  const again = new Database(other, { readonly: true });
  assert.equal(again.pragma('journal_mode', { simple: true }), 'delete');
  again.close();
});

test('games over for good come back from the store when asked for, also after a restart', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const statePath = path.join(dir, 'state.sqlite');
  const env = await startServer({ statePath });
  let running = env;
  t.after(async () => {
    await running.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const host = await loggedIn(env.base, '100041');
  const guest = await loggedIn(env.base, '100044');

  const cancelled = (await challenge(host, '100044')).json.gameId;
  await host.post(`/api/game/cancel/topic/Geometri/game/${cancelled}/player/100041`);
  const played = (await challenge(host, '100044')).json.gameId;
  const soal = decompressJson((await host.post(`/api/nonrealtime/game/${played}/topic/Geometri/host_id/100041/opponent/100044/start`)).soal);
  for (const [p, side] of [[host, 'a'], [guest, 'b']]) {
    if (side === 'b') await p.post(`/api/game/${played}/player/100044/saved`);
    for (let r = 0; r < 6; r++) {
      await p.post(`/api/game/${played}/player/${p.userId}/side/${side}/start_sync_time`);
      await p.post(`/api/realtime/false/game/${played}/player/${p.userId}/side/${side}/indexsoal/${r}/jawaban/${soal[r].answers[0]._id}`);
    }
    await p.post(`/api/nonrt/game/${played}/player/${p.userId}/side/${side}/save`);
  }
  const open = (await challenge(host, '100044')).json.gameId;
  // Still there for whoever asks: the reports, the result, a fresh start of the cancelled one.
  assert.deepEqual((await guest.post('/api/loadMainMenuData/100044')).reports, [played]);
  assert.equal((await guest.post(`/api/loadresultdata/player/100044/${played}`)).player_b_id, '100041');
  await host.post(`/api/nonrealtime/game/${cancelled}/topic/Geometri/host_id/100041/opponent/100044/start`);
  await env.stop();

  const again = await startServer({ statePath });
  running = again;
  const statuses = await Promise.all([cancelled, played, open].map(async (id) => (await again.server.games.get(id)).status));
  assert.deepEqual(statuses, ['hostPlaying', 'finished', 'created']);
});

test('a player hosts a bounded number of open games and makes new ones at a bounded rate', async (t) => {
  const env = await startServer({ openGamesPerPlayer: 3, newGamesPerMinute: 6 });
  t.after(() => env.stop());
  const host = await loggedIn(env.base, '100051');
  const ids = [];
  for (let i = 0; i < 3; i++) ids.push((await challenge(host, '100054')).json.gameId);
  // At the cap the oldest game nobody has played yet makes room.
  const fourth = await challenge(host, '100054');
  assert.equal(fourth.status, 200);
  assert.equal((await env.server.games.get(ids[0])).status, 'cancelled');
  // Once every open game is under way, a new one is refused.
  for (const id of [ids[1], ids[2], fourth.json.gameId]) {
    await host.post(`/api/nonrealtime/game/${id}/topic/Geometri/host_id/100051/opponent/100054/start`);
    await host.post(`/api/game/${id}/player/100051/side/a/start_sync_time`);
    await host.post(`/api/realtime/false/game/${id}/player/100051/side/a/indexsoal/0/jawaban/-`);
  }
  const refused = await challenge(host, '100054');
  assert.equal(refused.status, 429);
  assert.match(refused.json.error, /too many open games/);
  assert.equal(typeof refused.json.nonce, 'string', 'the refusal still hands a nonce');

  // Six new games a minute, in a burst at most six.
  const other = await loggedIn(env.base, '100052');
  const statuses = [];
  for (let i = 0; i < 7; i++) {
    const r = await challenge(other, '100055');
    statuses.push(r.status);
    if (r.status === 200) await other.post(`/api/game/cancel/topic/Geometri/game/${r.json.gameId}/player/100052`);
  }
  assert.deepEqual(statuses, [200, 200, 200, 200, 200, 200, 429]);
});
