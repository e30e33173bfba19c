'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, Player, Channel, livePush, runServer, decompressJson, sleep, backend, readState, testStore, twoProcessStores, newLiveGame } = require('../test-support/harness');
const { TABLES } = require('../lib/store');
const { ROUNDS } = require('../lib/sides');

const right = (q) => q.answers.find((a) => a.correct)._id;

test('a timer armed inside a transaction runs in a transaction of its own, whatever becomes of the first', async (t) => {
  const store = await testStore();
  t.after(() => store.close());
  const write = (key) => store.run('INSERT INTO meta (key, value) VALUES (?, ?)', [key, '1']);
  const fired = [];
  // Each timer fires while the transaction that armed it is still open; that one then fails.
  for (const [key, detached] of [
    ['detached', true],
    ['joined', false],
  ]) {
    const step = () => {
      fired.push(key);
      return store.tx(() => write(key)).catch(() => {});
    };
    await assert.rejects(
      store.tx(async () => {
        await write(`outer-${key}`);
        setTimeout(detached ? store.detach(step) : step, 0);
        while (!fired.includes(key)) await sleep(5);
        await sleep(20);
        throw new Error('the first transaction fails');
      }),
      /fails/,
    );
  }
  const kept = async (key) => Boolean(await store.get('SELECT 1 AS x FROM meta WHERE key = ?', [key]));
  assert.deepEqual(
    [await kept('outer-detached'), await kept('detached'), await kept('outer-joined'), await kept('joined')],
    [false, true, false, false],
    'a timer that joins the open transaction goes down with it',
  );
});

test('transactions started together each keep their own writes, and a failing one only takes back its own', async (t) => {
  const store = await testStore();
  t.after(() => store.close());
  const write = (key) => store.run('INSERT INTO meta (key, value) VALUES (?, ?)', [key, '1']);
  // How each one ends: committed, refused by a statement, or thrown by its own code (the first
  // ones fail before anything of theirs is kept).
  const cases = [
    ['thrown first', /own failure/],
    ['bad statement first', /nowhere/],
    ['first', null],
    ['bad statement', /nowhere/],
    ['second', null],
    ['thrown', /own failure/],
    ['third', null],
  ];
  const outcomes = await Promise.allSettled(
    cases.map(([key]) =>
      store.tx(async () => {
        await write(key);
        if (key.startsWith('bad statement')) await store.run('INSERT INTO nowhere VALUES (1)');
        if (key.startsWith('thrown')) throw new Error('own failure');
      }),
    ),
  );
  for (const [i, [key, failure]] of cases.entries()) {
    const kept = Boolean(await store.get('SELECT 1 AS x FROM meta WHERE key = ?', [key]));
    if (failure) {
      assert.equal(outcomes[i].status, 'rejected', key);
      assert.match(outcomes[i].reason.message, failure, key);
    } else {
      assert.equal(outcomes[i].status, 'fulfilled', key);
    }
    assert.equal(kept, !failure, `${key}: its write is ${failure ? 'gone' : 'kept'}`);
  }
});

test('changes of one game started together each see the ones before, and the copy kept afterwards is the stored game', async (t) => {
  const [mine, other] = await twoProcessStores(t);
  await mine.tx(async () => mine.gameChanged(newLiveGame('8')));
  await mine.loadGame('8');
  // Side a's answer of each round, in the order the transactions were started, and how each ends.
  const cases = [
    ['x0', null],
    ['lost1', /nowhere/],
    ['x2', null],
    ['lost3', /own failure/],
    ['x4', null],
    ['x5', null],
  ];
  const seen = [];
  const outcomes = await Promise.allSettled(
    cases.map(([value], round) =>
      mine.tx(async () => {
        const game = await mine.loadGame('8');
        seen[round] = game.sides.a.answers.filter((x) => x !== null);
        game.sides.a.answers[round] = value;
        mine.gameChanged(game);
        if (value === 'lost1') await mine.run('INSERT INTO nowhere VALUES (1)');
        if (value === 'lost3') throw new Error('own failure');
      }),
    ),
  );
  const kept = cases.map(([value, failure]) => (failure ? null : value));
  for (const [round, [value, failure]] of cases.entries()) {
    assert.equal(outcomes[round].status, failure ? 'rejected' : 'fulfilled', value);
    if (failure) assert.match(outcomes[round].reason.message, failure, value);
    assert.ok(seen[round].every((x) => kept.includes(x)), `${value} saw only kept answers: ${seen[round]}`);
  }
  // One after the other: each saw every kept answer of those that went before it (SQLite takes
  // them in the order they were started, PostgreSQL in the order of the game's lock).
  const order = kept.filter(Boolean).map((value) => [value, seen[kept.indexOf(value)]]).sort((x, y) => x[1].length - y[1].length);
  order.forEach(([value, saw], i) => assert.deepEqual([...saw].sort(), order.slice(0, i).map(([v]) => v).sort(), `${value} saw those before it`));
  const stored = await other.loadGame('8');
  assert.deepEqual(stored.sides.a.answers, kept);
  const copy = await mine.loadGame('8');
  assert.deepEqual([copy.version, copy.sides.a.answers], [stored.version, kept], 'the copy this process keeps');
});

// Each write of a game's tables, by table (triggers the store does not know of).
async function countWrites(store) {
  const tables = ['games', 'game_sides', 'rounds', 'answers'];
  await store.run('CREATE TABLE writes (tbl TEXT NOT NULL)');
  if (store.kind === 'postgres') {
    await store.run("CREATE FUNCTION note_write() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT INTO writes VALUES (TG_TABLE_NAME); RETURN NULL; END $$");
    for (const t of tables) await store.run(`CREATE TRIGGER note_${t} AFTER INSERT OR UPDATE ON ${t} FOR EACH ROW EXECUTE FUNCTION note_write()`);
  } else {
    for (const t of tables) {
      for (const on of ['INSERT', 'UPDATE']) await store.run(`CREATE TRIGGER note_${t}_${on} AFTER ${on} ON ${t} BEGIN INSERT INTO writes VALUES ('${t}'); END`);
    }
  }
  return async () => {
    const rows = await store.all('SELECT tbl, count(*) AS n FROM writes GROUP BY tbl ORDER BY tbl');
    await store.run('DELETE FROM writes');
    return Object.fromEntries(rows.map((r) => [r.tbl, Number(r.n)]));
  };
}

test('a game is read as stored, whatever changed it since the copy a process keeps, and a change writes only its rows', async (t) => {
  const [mine, other] = await twoProcessStores(t);
  const writes = await countWrites(mine);
  await mine.tx(async () => mine.gameChanged(newLiveGame('7')));
  await writes();
  const answer = (store, round, value) =>
    store.tx(async () => {
      const game = await store.loadGame('7');
      game.sides.a.answers[round] = value;
      store.gameChanged(game);
    });
  await answer(mine, 0, 'x');
  assert.deepEqual(await writes(), { answers: 1, games: 1 }, 'an answer is its row and the version');

  // What befell the game after this process last read or wrote it, and its answers then.
  for (const [what, step, expected] of [
    ['another process answered', () => answer(other, 1, 'y'), ['x', 'y', null]],
    [
      'a transaction here was rolled back',
      () =>
        assert.rejects(
          mine.tx(async () => {
            const game = await mine.loadGame('7');
            game.sides.a.answers[2] = 'lost';
            mine.gameChanged(game);
            await mine.run('INSERT INTO nowhere VALUES (1)');
          }),
        ),
      ['x', 'y', null],
    ],
    [
      'a copy read here was changed and not handed back',
      () =>
        mine.tx(async () => {
          (await mine.loadGame('7')).sides.a.answers[2] = 'kept in memory';
        }),
      ['x', 'y', null],
    ],
    ['this process answered again', () => answer(mine, 2, 'z'), ['x', 'y', 'z']],
    ['another process answered again', () => answer(other, 3, 'w'), ['x', 'y', 'z', 'w']],
  ]) {
    await step();
    const expect = [...expected, ...new Array(ROUNDS - expected.length).fill(null)];
    for (const [name, store] of [
      ['this process', mine],
      ['the other process', other],
    ]) {
      assert.deepEqual((await store.loadGame('7', { lock: false })).sides.a.answers, expect, `${what}: as ${name} looks at it`);
      assert.deepEqual((await store.loadGame('7')).sides.a.answers, expect, `${what}: as ${name} reads it`);
    }
  }
});

test('a database opened again holds every table as it was', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const statePath = path.join(dir, 'state.sqlite');
  const first = await startServer({ statePath, port: 0 });

  // An asynchronous game played out: answers, rounds, XP, head to head.
  const host = new Player(first.base, '100031');
  await host.login();
  const guest = new Player(first.base, '100034');
  await guest.login();
  const done = await host.post('/api/game/topic/Bendera_Negara/player/100031/name/Agus/opponent/100034/challenge');
  const soal = decompressJson((await host.post(`/api/nonrealtime/game/${done.gameId}/topic/Bendera_Negara/host_id/100031/opponent/100034/start`)).soal);
  for (const [p, side, pick] of [[host, 'a', (r) => right(soal[r])], [guest, 'b', () => '-']]) {
    if (side === 'b') await p.post(`/api/game/${done.gameId}/player/${p.userId}/saved`);
    for (let r = 0; r < 6; r++) {
      await p.post(`/api/game/${done.gameId}/player/${p.userId}/side/${side}/start_sync_time`);
      await p.post(`/api/realtime/false/game/${done.gameId}/player/${p.userId}/side/${side}/indexsoal/${r}/jawaban/${pick(r)}`);
    }
    await p.post(`/api/nonrt/game/${done.gameId}/player/${p.userId}/side/${side}/save`);
  }
  // A live game waiting on its channel: a push registration, an outbox, a sequence number.
  const liveGuest = new Player(first.base, '100037');
  const stream = await livePush(liveGuest, first.push);
  const live = await host.post('/api/game/topic/Geometri/player/100031/name/Agus/opponent/100037/challenge');
  const channel = Channel.of(host, live.gameId, { auth: { channel: 'c1' } });
  await channel.connected();
  await channel.socket.timeout(2000).emitWithAck('joinGame', { userId: '100031', side: 'a', gameId: live.gameId }, 1);
  await channel.next('confirm_start_game');
  channel.close();
  stream.close();

  const before = {
    games: await Promise.all([done.gameId, live.gameId].map((id) => first.server.games.get(id))),
    players: await Promise.all(['100031', '100034', '900001'].map((id) => first.server.users.get(id))),
    registrations: await first.server.push.registrationsOf('100037'),
    outbox: await first.server.realtime.outbox(live.gameId, 'a'),
  };
  assert.equal(before.games[0].status, 'finished');
  assert.equal(before.games[0].result.winner, 'a');
  await first.stop();

  for (const table of TABLES) assert.ok((await readState(statePath, `SELECT count(*) AS n FROM ${table}`))[0].n > 0, `${table} has rows`);

  const second = await startServer({ statePath });
  t.after(() => second.stop());
  const after = {
    games: await Promise.all([done.gameId, live.gameId].map((id) => second.server.games.get(id))),
    players: await Promise.all(['100031', '100034', '900001'].map((id) => second.server.users.get(id))),
    registrations: await second.server.push.registrationsOf('100037'),
    outbox: await second.server.realtime.outbox(live.gameId, 'a'),
  };
  assert.deepEqual(after, before);
  assert.equal(await second.server.games.headToHead('100031', '100034'), '1-0');
  // The logins, nonces and sequence numbers of the first run still hold.
  host.base = second.base;
  await host.post('/api/loadMainMenuData/100031');
  const again = Channel.of(host, live.gameId, { auth: { channel: 'c1' } });
  t.after(() => again.close());
  await again.connected();
  await again.socket.timeout(2000).emitWithAck('joinGame', { userId: '100031', side: 'a', gameId: live.gameId }, 1);
  await sleep(50);
  assert.deepEqual(again.messages, [], 'the repeat is acknowledged, not handled again');
  assert.equal((await second.server.realtime.outbox(live.gameId, 'a')).length, 1);
});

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
    // The kill comes after some committed games (however loaded the machine), at a moment of
    // the writes that differs from run to run.
    const target = acknowledged.length + 5;
    while (acknowledged.length < target) await sleep(5);
    await sleep(Math.floor(Math.random() * 200));
    server.child.kill('SIGKILL');
    killed = true;
    assert.equal((await server.exited).signal, 'SIGKILL');
    await Promise.all(clients);
  }
  assert.ok(acknowledged.length > 20, `only ${acknowledged.length} games were made`);

  if (backend === 'sqlite') assert.deepEqual(await readState(state, 'PRAGMA integrity_check'), [{ integrity_check: 'ok' }]);
  const stored = new Set((await readState(state, "SELECT id FROM games WHERE topic = 'Aritmetika'")).map((r) => String(r.id)));
  assert.deepEqual(acknowledged.filter((id) => !stored.has(id)), [], 'acknowledged games are all there');
  assert.equal(new Set(acknowledged).size, acknowledged.length, 'no game id was given twice');
  const partial = await readState(
    state,
    'SELECT g.id FROM games g WHERE (SELECT count(*) FROM rounds r WHERE r.game_id = g.id) != 6 OR (SELECT count(*) FROM game_sides s WHERE s.game_id = g.id) != 2',
  );
  assert.deepEqual(partial, [], 'every game is whole');
});
