'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, loggedIn, Channel, sleep } = require('../test-support/harness');

const searchPath = (userId, topic = 'Sepak_Bola', name = 'Budi_S.') => `/api/matchmaking/topic/${topic}/player/${userId}/name/${name}/search`;
const cancelPath = (userId) => `/api/matchmaking/player/${userId}/cancel`;

// Starts a search request; resolves with the reply object (any status).
function ask(player, topic, name) {
  return player.raw(searchPath(player.userId, topic, name)).then((r) => {
    if (r.status !== 200) throw new Error(`search answered ${r.status}: ${r.text}`);
    return r.json;
  });
}

async function until(check, what, timeoutMs = 3000) {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(5);
  }
}

const queued = (env) => env.server.matchmaking.waiting();
const queuedIn = async (env, subtopic) => (await queued(env))[subtopic] || [];

// The side's channel handshake up to "load_game_data".
async function join(player, gameId, side) {
  const channel = Channel.of(player, gameId);
  await channel.connected();
  const ids = { userId: player.userId, side, gameId };
  channel.emit('joinGame', ids);
  await channel.take('confirm_start_game');
  channel.emit('confirmStartGame', ids);
  const load = await channel.take('load_game_data');
  return { channel, ids, load };
}

test('matchmaking', async (t) => {
  const env = await startServer({ matchBotAfterMs: 60000, matchPollMs: 5000 });
  t.after(() => env.stop());
  t.afterEach(async () => assert.deepEqual(await queued(env), {}, 'the queue is empty after the case'));

  await t.test('two players on one subtopic are paired into an ordinary live game', async () => {
    const first = await loggedIn(env.base, '100010');
    const second = await loggedIn(env.base, '100011');
    const firstReply = ask(first, 'Sepak_Bola', 'Dewi_A.');
    await until(async () => (await queuedIn(env, 'Sepak Bola')).length === 1, 'the first player in the queue');
    const [a, b] = await Promise.all([firstReply, ask(second, 'Sepak_Bola', 'Eko_P.')]);
    assert.equal(a.status, 'found');
    assert.equal(b.status, 'found');
    assert.equal(a.gameId, b.gameId);
    assert.deepEqual([a.side, a.userIdLawan, a.namaLawan, a.pangkatLawan], ['a', '100011', 'Eko P.', 'Pemula']);
    assert.deepEqual([b.side, b.userIdLawan, b.namaLawan, b.pangkatLawan], ['b', '100010', 'Dewi A.', 'Pemula']);
    assert.equal(typeof a.nonce, 'string');
    const game = await env.server.games.get(a.gameId);
    assert.deepEqual([game.mode, game.status, game.topic, game.hostName], ['live', 'waiting', 'Sepak Bola', 'Dewi A.']);
    assert.deepEqual([game.sides.a.user, game.sides.b.user], ['100010', '100011']);

    // Everything after the pairing is the live game that exists.
    const sideA = await join(first, a.gameId, 'a');
    const sideB = await join(second, a.gameId, 'b');
    t.after(() => {
      sideA.channel.close();
      sideB.channel.close();
    });
    assert.deepEqual([sideA.load['id-a'], sideA.load['id-b']], ['100010', '100011']);
    sideA.channel.emit('startGame', sideA.ids);
    sideB.channel.emit('startGame', sideB.ids);
    await sideA.channel.take('start_game');
    await sideB.channel.take('start_game');
    assert.equal((await env.server.games.get(a.gameId)).status, 'playing');
  });

  await t.test('of three players two are paired, first come first served, and the third waits', async () => {
    const players = await Promise.all(['100012', '100013', '100014'].map((id) => loggedIn(env.base, id)));
    const replies = [ask(players[0], 'Nusantara')];
    await until(async () => (await queuedIn(env, 'Nusantara')).length === 1, 'the first player in the queue');
    replies.push(ask(players[1], 'Nusantara'));
    const [r0, r1] = await Promise.all(replies);
    assert.equal(r0.gameId, r1.gameId);
    assert.deepEqual([r0.side, r0.userIdLawan, r1.side, r1.userIdLawan], ['a', '100013', 'b', '100012']);
    replies.push(ask(players[2], 'Nusantara'));
    await until(async () => (await queuedIn(env, 'Nusantara')).length === 1, 'the third player alone in the queue');
    assert.deepEqual(await queuedIn(env, 'Nusantara'), ['100014']);
    // Another subtopic's queue is apart.
    const other = await loggedIn(env.base, '100015');
    const otherReply = ask(other, 'Geometri');
    await until(async () => (await queuedIn(env, 'Geometri')).length === 1, 'the player on another subtopic');
    assert.deepEqual(await queuedIn(env, 'Nusantara'), ['100014']);
    await players[2].post(cancelPath('100014'));
    await other.post(cancelPath('100015'));
    assert.equal((await replies[2]).status, 'cancelled');
    assert.equal((await otherReply).status, 'cancelled');
  });

  await t.test('searches that come at once, some asked again at once, are all paired, each player once', async () => {
    const ids = Array.from({ length: 16 }, (_, i) => String(100050 + i));
    const players = await Promise.all(ids.map((id) => loggedIn(env.base, id)));
    // Every third player asks again at once: the second request carries the search on, or,
    // when the first was paired already, gets that pairing again; meanwhile the pairings of the
    // others lock and skip its row.
    const pairing = (r) => [r.status, r.gameId, r.side, r.userIdLawan, r.namaLawan, r.pangkatLawan];
    const finals = await Promise.all(
      players.map(async (p, i) => {
        const first = ask(p, 'Olimpiade');
        if (i % 3 !== 0) return first;
        const [a, b] = await Promise.all([first, ask(p, 'Olimpiade')]);
        // Whichever of the two was taken second replaced the other, unless the first was paired.
        if (a.status === 'replaced') return b;
        if (b.status === 'replaced') return a;
        assert.deepEqual(pairing(b), pairing(a), `${p.userId}: asked again after its pairing`);
        return a;
      }),
    );
    const games = new Map();
    finals.forEach((r, i) => {
      assert.equal(r.status, 'found', `${ids[i]} is paired`);
      if (!games.has(r.gameId)) games.set(r.gameId, []);
      games.get(r.gameId).push({ id: ids[i], ...r });
    });
    for (const [gameId, two] of games) {
      assert.equal(two.length, 2, `game ${gameId} has two players`);
      const [x, y] = two;
      assert.deepEqual([x.userIdLawan, y.userIdLawan], [y.id, x.id]);
      assert.deepEqual([x.side, y.side].sort(), ['a', 'b']);
      const game = await env.server.games.get(gameId);
      const host = x.side === 'a' ? x : y;
      assert.deepEqual([game.sides.a.user, game.sides.b.user], [host.id, host.userIdLawan]);
    }
  });

  await t.test('a cancel ends the waiting request and leaves the queue', async () => {
    const p = await loggedIn(env.base, '100016');
    const pending = ask(p, 'Sepak_Bola');
    await until(async () => (await queuedIn(env, 'Sepak Bola')).length === 1, 'the player in the queue');
    const c = await p.post(cancelPath('100016'));
    assert.deepEqual([c.success, c.cancelled, c.gameCancelled], [true, true, false]);
    assert.deepEqual(await pending, { status: 'cancelled', nonce: (await pending).nonce });
    // A cancel without a search is answered all the same.
    const again = await p.post(cancelPath('100016'));
    assert.deepEqual([again.success, again.cancelled], [true, false]);
  });

  await t.test('a dropped request leaves the queue', async () => {
    const p = await loggedIn(env.base, '100017');
    const abort = new AbortController();
    const request = fetch(`${env.base}${searchPath('100017')}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: await p.nonceBody(),
      signal: abort.signal,
    }).catch((err) => err);
    await until(async () => (await queuedIn(env, 'Sepak Bola')).length === 1, 'the player in the queue');
    abort.abort();
    assert.equal((await request).name, 'AbortError');
    await until(async () => (await queuedIn(env, 'Sepak Bola')).length === 0, 'the dropped player out of the queue');
    // The next player does not meet the one who left.
    const next = await loggedIn(env.base, '100018');
    const reply = ask(next, 'Sepak_Bola');
    await until(async () => (await queuedIn(env, 'Sepak Bola')).length === 1, 'the next player waiting alone');
    await next.post(cancelPath('100018'));
    assert.equal((await reply).status, 'cancelled');
  });

  await t.test('a player is never paired with himself: a second request replaces the first', async () => {
    const p = await loggedIn(env.base, '100019');
    const firstRequest = ask(p, 'Sepak_Bola');
    await until(async () => (await queuedIn(env, 'Sepak Bola')).length === 1, 'the first request waiting');
    const secondRequest = ask(p, 'Sepak_Bola');
    assert.equal((await firstRequest).status, 'replaced');
    await sleep(20);
    assert.deepEqual(await queuedIn(env, 'Sepak Bola'), ['100019'], 'queued once');
    const other = await loggedIn(env.base, '100020');
    const [mine, theirs] = await Promise.all([secondRequest, ask(other, 'Sepak_Bola')]);
    assert.deepEqual([mine.status, mine.side, mine.userIdLawan], ['found', 'a', '100020']);
    assert.deepEqual([theirs.side, theirs.userIdLawan], ['b', '100019']);
    const game = await env.server.games.get(mine.gameId);
    assert.notEqual(game.sides.a.user, game.sides.b.user);
  });

  await t.test('a second request on another subtopic moves the player there', async () => {
    const p = await loggedIn(env.base, '100021');
    const firstRequest = ask(p, 'Sepak_Bola');
    await until(async () => (await queuedIn(env, 'Sepak Bola')).length === 1, 'the first request waiting');
    const secondRequest = ask(p, 'Geometri');
    assert.equal((await firstRequest).status, 'replaced');
    await until(async () => (await queuedIn(env, 'Geometri')).length === 1, 'the player on the other subtopic');
    assert.deepEqual(await queued(env), { Geometri: ['100021'] });
    await p.post(cancelPath('100021'));
    assert.equal((await secondRequest).status, 'cancelled');
  });

  await t.test('refusals: unknown subtopic, a bot, a stranger, a stale nonce', async () => {
    const p = await loggedIn(env.base, '100022');
    const cases = [
      [p, searchPath('100022', 'Tidak_Ada'), 404],
      [p, searchPath('100022', 'Sepak_Bola', 'a%2Fb'), 400],
      [p, searchPath('bad%20id'), 400],
    ];
    for (const [player, path, status] of cases) {
      const r = await player.raw(path);
      assert.equal(r.status, status, path);
      assert.equal(typeof r.json.error, 'string');
    }
    const stale = await p.raw(searchPath('100022'), { body: '{"nonce":"1"}' });
    assert.equal(stale.status, 403);
    const stranger = await p.raw(searchPath('100099'));
    assert.equal(stranger.status, 403);
    const bot = new Player(env.base, '900001');
    bot.nonceSource = await env.server.nonces.issue('900001');
    const botSearch = await bot.raw(searchPath('900001'));
    assert.deepEqual([botSearch.status, botSearch.json.error], [403, 'player has not logged in']);
  });
});

test('matchmaking: a bot of about the player\'s level after the time limit, playing the live game', async (t) => {
  const env = await startServer({ matchBotAfterMs: 150, botDelayScale: 0.005 });
  t.after(() => env.stop());
  const { users, store } = env.server;
  const p = await loggedIn(env.base, '100030');
  // The bot whose level in the subtopic is nearest the player's.
  for (const [id, xp] of [['100030', 560], ['900001', 40], ['900002', 600], ['900003', 200]]) {
    await store.run('INSERT INTO player_xp (player_id, subtopic, xp) VALUES (?, ?, ?) ON CONFLICT (player_id, subtopic) DO UPDATE SET xp = excluded.xp', [id, 'Geometri', xp]);
  }

  const started = Date.now();
  const r = await ask(p, 'Geometri', 'Siti');
  assert.ok(Date.now() - started >= 140, 'not before the time limit');
  assert.deepEqual([r.status, r.side, r.userIdLawan, r.namaLawan], ['found', 'a', '900002', 'Bima S.']);
  // Shown with the title of its level there (600 XP: level 2), not its overall one.
  assert.equal(r.pangkatLawan, 'Pelajar');
  assert.notEqual(await users.title('900002'), 'Pelajar');
  assert.deepEqual(await queued(env), {});
  const game = await env.server.games.get(r.gameId);
  assert.deepEqual([game.mode, game.status, game.sides.b.user], ['live', 'waiting', '900002']);

  const side = await join(p, r.gameId, 'a');
  t.after(() => side.channel.close());
  assert.equal(side.load['id-b'], '900002');
  side.channel.emit('startGame', side.ids);
  await side.channel.take('start_game');
  side.channel.emit('startSyncTime', { side: 'a', gameId: r.gameId });
  const botAnswer = await side.channel.take('sync_jawaban');
  assert.equal(botAnswer.isHost, false);
});

test('matchmaking: a long poll ends "waiting", the next request keeps the place, and a search that does not come back leaves', async (t) => {
  // The place is kept long enough for the test's own steps between two polls on a busy machine.
  const env = await startServer({ matchBotAfterMs: 60000, matchPollMs: 120, matchRejoinMs: 1000 });
  t.after(() => env.stop());
  const early = await loggedIn(env.base, '100040');
  const late = await loggedIn(env.base, '100041');

  const firstPoll = await ask(early, 'Nusantara');
  assert.equal(firstPoll.status, 'waiting');
  assert.ok(firstPoll.waited >= 0.1);
  assert.deepEqual(await queuedIn(env, 'Nusantara'), ['100040'], 'the place is kept between polls');
  // A player who comes while the first is between polls waits; the first, back, is the host.
  const lateReply = ask(late, 'Nusantara');
  await until(async () => (await queuedIn(env, 'Nusantara')).length === 2, 'the second player queued');
  const [e, l] = await Promise.all([ask(early, 'Nusantara'), lateReply]);
  assert.deepEqual([e.status, e.side, e.userIdLawan], ['found', 'a', '100041']);
  assert.deepEqual([l.status, l.side], ['found', 'b']);
  assert.deepEqual(await queued(env), {});

  // Asked once, then gone: out of the queue after the rejoin time.
  assert.equal((await ask(early, 'Geometri')).status, 'waiting');
  assert.deepEqual(await queuedIn(env, 'Geometri'), ['100040']);
  await until(async () => (await queuedIn(env, 'Geometri')).length === 0, 'the search that did not come back to leave', 5000);
});

test('matchmaking: a bot comes when its time falls between two polls; a cancel that crosses a pairing cancels the game', async (t) => {
  // The bot takes its usual second or more to accept: the cancel comes before it starts its side.
  const env = await startServer({ matchBotAfterMs: 150, matchPollMs: 100, matchRejoinMs: 500, botDelayScale: 1 });
  t.after(() => env.stop());
  const p = await loggedIn(env.base, '100042');
  assert.equal((await ask(p, 'Sepak_Bola')).status, 'waiting');
  await sleep(100);
  const r = await ask(p, 'Sepak_Bola');
  assert.equal(r.status, 'found');
  assert.ok(['900001', '900002', '900003'].includes(r.userIdLawan));
  // The client never heard of the game and cancels: the game is called off.
  const c = await p.post(cancelPath('100042'));
  assert.deepEqual([c.cancelled, c.gameCancelled], [true, true]);
  assert.equal((await env.server.games.get(r.gameId)).status, 'cancelled');
  assert.deepEqual(await queued(env), {});
});
