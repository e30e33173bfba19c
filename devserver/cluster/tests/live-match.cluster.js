'use strict';
// A live match whose two players' channels are held by different server processes, and the
// process that owns a live match killed in its third round.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { cluster, until, startMatch, playRound, save, storedGame, relays, sleep } = require('./support');

// The stored game agrees with what the players reported and with what they were told.
function checkResult(game, reported, saved, match) {
  assert.equal(game.status, 'finished');
  for (const side of ['a', 'b']) {
    assert.deepEqual(game.sides[side].answers, reported.map((r) => r[side]), `side ${side}: every reported answer stored as reported`);
    assert.deepEqual(game.sides[side].auto, new Array(6).fill(false), `side ${side}: none filled in by a time-out`);
  }
  assert.deepEqual(saved[0], saved[1], 'both players are told the same result');
  assert.equal(saved[0].h2hScore, game.result.winner === null ? '0-0' : game.result.winner === 'a' ? '1-0' : '0-1');
  // Each relayed answer reached the other side once, in order.
  const texts = (side) => reported.map((r, i) => match.soal[i].answers.find((x) => x._id === r[side]).text);
  assert.deepEqual(relays(match.a), texts('b'));
  assert.deepEqual(relays(match.b), texts('a'));
}

test('a live match between players held by different processes', async (t) => {
  const c = await cluster(t);
  const match = await startMatch({ rest: c.base, pushBase: c.push, hostBase: c.direct(0), guestBase: c.direct(1) });
  t.after(() => [match.a, match.b].forEach((ch) => ch.close()));
  const reported = [];
  for (let r = 0; r < 6; r++) reported.push(await playRound(match, r));
  const saved = await save(match);
  const { game } = await storedGame(c, match.id);
  checkResult(game, reported, saved, match);
  // Each process holds one of the two sockets, measured the relays it handled and says at start
  // what it runs on.
  const names = ['brenvia_live_matches', 'brenvia_sockets', 'brenvia_push_streams', 'brenvia_outbox_messages', 'brenvia_outbox_largest', 'brenvia_lease_takeovers', 'brenvia_relay_seconds_bucket', 'brenvia_transaction_seconds_bucket'];
  for (let i = 0; i < 2; i++) {
    const metrics = await (await fetch(`${c.direct(i)}/metrics`)).text();
    for (const name of names) assert.match(metrics, new RegExp(`^${name}[ {]`, 'm'), `process ${i + 1}: ${name}`);
    assert.match(metrics, /^brenvia_sockets 1$/m, `process ${i + 1}`);
    assert.match(metrics, /^brenvia_relay_seconds_count [1-9]/m, `process ${i + 1}: its side's relays`);
    const { port, pushPort, logFile } = c.servers[i];
    const start = fs.readFileSync(logFile, 'utf8').split('\n').filter((l) => /^devserver process [0-9]+: /.test(l));
    assert.equal(start.length, 1, `process ${i + 1}: one start line`);
    assert.match(start[0], new RegExp(`store postgres postgres://\\S+, adapter redis redis://\\S+, port ${port}, push port ${pushPort}$`));
  }
});

test('the process that owns a live match killed in round 3: another takes it over and the match ends whole', async (t) => {
  const c = await cluster(t, { workers: 3 });
  const match = await startMatch({ rest: c.base, pushBase: c.push, hostBase: c.base, guestBase: c.base, hostId: '100021', guestId: '100024' });
  t.after(() => [match.a, match.b].forEach((ch) => ch.close()));
  const reported = [];
  for (let r = 0; r < 2; r++) reported.push(await playRound(match, r));

  // Round 3 opens on both sides; then its owner dies.
  const { owner } = await storedGame(c, match.id);
  const victim = c.servers.find((s) => owner && owner.split(':')[1] === String(s.child.pid));
  assert.ok(victim, `the owner ${owner} is one of the processes`);
  for (const [ch, side] of [[match.a, 'a'], [match.b, 'b']]) ch.emit('startSyncTime', { side, gameId: match.id, round: 2 });
  await sleep(100);
  victim.child.kill('SIGKILL');
  const killedAt = Date.now();
  // Before HAProxy's checks take the dead process out, a request it refuses goes to another.
  const statuses = [];
  for (let i = 0; i < 30; i++) statuses.push((await fetch(`${c.base}/health`)).status);
  assert.deepEqual(statuses, new Array(30).fill(200));
  const { owner: next } = await until('a new owner', async () => {
    const s = await storedGame(c, match.id);
    return s.owner && s.owner !== owner ? s : null;
  });
  t.diagnostic(`taken over by ${next} after ${Date.now() - killedAt} ms`);
  const heir = c.servers.find((s) => next.split(':')[1] === String(s.child.pid));
  const metrics = await (await fetch(`http://127.0.0.1:${heir.port}/metrics`)).text();
  assert.match(metrics, /^brenvia_lease_takeovers 1$/m);
  assert.match(metrics, /^brenvia_live_matches 1$/m);

  // The clients come back through HAProxy; the round goes on where the store has it.
  reported.push(await playRound(match, 2));
  for (let r = 3; r < 6; r++) reported.push(await playRound(match, r));
  const saved = await save(match);
  const { game } = await storedGame(c, match.id);
  checkResult(game, reported, saved, match);
});

test('through HAProxy a game\'s channels and reports meet in one process, which comes to own the game', async (t) => {
  const c = await cluster(t, { workers: 3, serverArgs: ['--log-requests'] });
  const match = await startMatch({ rest: c.base, pushBase: c.push, hostBase: c.base, guestBase: c.base, routed: true });
  t.after(() => [match.a, match.b].forEach((ch) => ch.close()));
  const metric = async (i, name) => Number(new RegExp(`^${name} ([0-9]+)$`, 'm').exec(await (await fetch(`${c.direct(i)}/metrics`)).text())[1]);
  const each = async (name) => {
    const out = [];
    for (let i = 0; i < c.servers.length; i++) out.push(await metric(i, name));
    return out;
  };
  const sockets = await each('brenvia_sockets');
  const home = sockets.indexOf(2);
  assert.ok(home >= 0 && sockets.filter((n) => n > 0).length === 1, `both channels in one process (sockets ${sockets})`);
  const pid = String(c.servers[home].child.pid);
  await until('the game owned where its channels are', async () => (await storedGame(c, match.id)).owner.split(':')[1] === pid);
  const reported = [];
  for (let r = 0; r < 6; r++) reported.push(await playRound(match, r));
  const saved = await save(match);
  // Every request that names the game went there.
  const named = new RegExp(`^main POST /api/[a-z/]*/game/${match.id}/`, 'm');
  assert.deepEqual(c.servers.map((s) => named.test(fs.readFileSync(s.logFile, 'utf8'))), c.servers.map((_, i) => i === home));
  const { game } = await storedGame(c, match.id);
  checkResult(game, reported, saved, match);
  const handOvers = await each('brenvia_lease_handovers');
  assert.ok(handOvers.reduce((n, x) => n + x, 0) <= 1, `at most one hand-over (${handOvers})`);
});
