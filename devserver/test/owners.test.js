'use strict';
// The lease of a live game's owner on the store, on a clock of the test's own: a process that
// stops renewing loses the game to the next process that looks once the lease has run out, and
// with the default settings that is within 5 s of its last renewal whenever the other looks. A
// change committed by another process reaches the owner as committed. A process that holds a
// game's channel is handed the game by its owner.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createOwners } = require('../lib/owners');
const { createLocalHub } = require('../lib/hub');
const { DEFAULTS } = require('../lib/config');
const { testStore, twoProcessStores, newLiveGame } = require('../test-support/harness');

const GAME = { id: '7001', mode: 'live', status: 'playing' };

// One server process's owners, with the games and bots it acts on recorded.
function processOn(store, hub, clock) {
  const acted = { armed: [], resumed: [], released: [] };
  const owners = createOwners({ store, hub, options: DEFAULTS, log: () => {}, exclusive: false, now: () => clock.t });
  owners.attach({
    games: { get: async (id) => (id === GAME.id ? GAME : null), armTimers: (g) => acted.armed.push(g.id), release: (id) => acted.released.push(id) },
    bots: { resume: async (g) => acted.resumed.push(g.id), changed() {}, release() {}, message() {} },
  });
  return { owners, acted };
}

test('a lease that is not renewed is taken over by the next process that looks, within 5 s with the defaults', async (t) => {
  const { leaseMs, leaseRenewMs } = DEFAULTS;
  // When the other process's scans fall after the owner's last renewal.
  const phases = [0, 1, leaseRenewMs / 2, leaseRenewMs - 1];
  for (const phase of phases) {
    const store = await testStore();
    t.after(() => store.close());
    const hub = createLocalHub();
    const clock = { t: 1000000 };
    const owner = processOn(store, hub, clock);
    const other = processOn(store, hub, clock);
    await store.tx(() => owner.owners.claim(GAME));
    assert.ok(owner.owners.owns(GAME.id));
    const lastRenewal = clock.t;

    // The owner dies; the other looks every leaseRenewMs from its phase on.
    let takenAt = null;
    for (clock.t = lastRenewal + phase; takenAt === null && clock.t <= lastRenewal + 10 * leaseMs; clock.t += leaseRenewMs) {
      if ((await other.owners.takeOver()) > 0) takenAt = clock.t;
    }
    assert.ok(takenAt !== null, `phase ${phase}: never taken over`);
    assert.ok(takenAt - lastRenewal > leaseMs - leaseRenewMs, `phase ${phase}: taken at ${takenAt - lastRenewal} ms, while the lease still ran`);
    assert.ok(takenAt - lastRenewal <= 5000, `phase ${phase}: taken over ${takenAt - lastRenewal} ms after the last renewal`);
    assert.deepEqual([other.owners.owns(GAME.id), other.acted.resumed, other.acted.armed, other.owners.takeOvers()], [true, [GAME.id], [GAME.id], 1]);
  }
});

test('a change committed beside the owner reaches it as committed, with the game or without', async (t) => {
  const stores = await twoProcessStores(t);
  const hub = createLocalHub();
  const clock = { t: 1000000 };
  // Each process's owners on its own store, the games it arms recorded as they were.
  const armed = [];
  const [owner, other] = stores.map((store, i) => {
    const owners = createOwners({ store, hub, options: DEFAULTS, log: () => {}, exclusive: false, now: () => clock.t });
    owners.attach({
      games: { get: (id) => store.loadGame(id), armTimers: (g) => i === 0 && armed.push(g.sides.a.answers.slice()), release() {} },
      bots: { resume: async () => {}, changed() {}, release() {}, message() {} },
    });
    return { store, owners };
  });
  const game = newLiveGame('7002');
  await owner.store.tx(async () => {
    owner.store.gameChanged(game);
    await owner.owners.claim(game);
  });
  const answerBeside = async (round, value) => {
    const changed = await other.store.tx(async () => {
      const g = await other.store.loadGame(game.id);
      g.sides.a.answers[round] = value;
      other.store.gameChanged(g);
      return g;
    });
    other.owners.liveChanged(changed);
  };
  const until = async (n) => {
    for (let i = 0; i < 200 && armed.length < n; i++) await new Promise((r) => setTimeout(r, 5));
    return armed[n - 1];
  };

  for (const [what, send, expected] of [
    ['with the game as committed', () => answerBeside(0, 'x'), ['x', null]],
    ['again, after its own copy went stale', () => answerBeside(1, 'y'), ['x', 'y']],
    [
      'with a copy that is not a game: read instead',
      () => hub.publish('game', { id: game.id, version: 99, game: { id: game.id } }),
      ['x', 'y'],
    ],
    ['without the game: read', () => hub.publish('game', { id: game.id }), ['x', 'y']],
  ]) {
    const before = armed.length;
    await send();
    const seen = await until(before + 1);
    assert.deepEqual(seen.slice(0, 2), expected, what);
  }
  assert.deepEqual((await owner.store.loadGame(game.id)).sides.a.answers.slice(0, 2), ['x', 'y'], 'the owner\'s copy as stored');
});

test('a process that holds a game\'s channel is handed the game by its owner, one owner at a time', async (t) => {
  const stores = await twoProcessStores(t);
  const clock = { t: 1000000 };
  const bot = '100099';
  // The hub between the two, which can lose the owner's answer.
  const bus = createLocalHub();
  let loseHanded = false;
  const hub = { ...bus, publish: (channel, message) => (loseHanded && channel === 'handed' ? undefined : bus.publish(channel, message)) };
  const events = [];
  const options = { ...DEFAULTS, leaseRenewMs: 20 };
  const [owner, asker] = stores.map((store, i) => {
    const owners = createOwners({ store, hub, options, log: () => {}, exclusive: false, now: () => clock.t });
    owners.attach({
      games: {
        get: (id) => store.loadGame(id),
        armTimers: (g) => events.push(['armed', i, g.id, g.sides.a.answers[0]]),
        release: (id) => events.push(['released', i, id]),
      },
      bots: { isBot: (id) => id === bot, resume: async () => {}, changed() {}, release() {}, message() {} },
    });
    return { store, owners };
  });
  t.after(() => asker.owners.stop());
  const leaseOf = async (id) => (await owner.store.get('SELECT owner FROM game_leases WHERE game_id = ?', [Number(id)])).owner;
  const settle = async (done) => {
    for (let i = 0; i < 200 && !done(); i++) await new Promise((r) => setTimeout(r, 5));
  };

  let next = 7100;
  for (const { what, game, ask, lost = false, handed } of [
    { what: 'asked through the hub', game: (g) => g, ask: (g) => asker.owners.channelHeld(g.id), handed: true },
    {
      what: 'its answer lost: the asker\'s renewal finds the lease',
      game: (g) => g,
      ask: (g) => asker.owners.channelHeld(g.id),
      lost: true,
      handed: true,
    },
    {
      what: 'a game with a bot\'s side stays where its bot plays',
      game: (g) => ({ ...g, sides: { ...g.sides, b: { ...g.sides.b, user: bot } } }),
      ask: (g) => asker.owners.channelHeld(g.id),
      handed: false,
    },
    {
      what: 'an ask older than a lease\'s term is not answered',
      game: (g) => g,
      ask: (g) => hub.publish('handoff', { id: g.id, to: asker.owners.me, at: clock.t - DEFAULTS.leaseMs - 1 }),
      handed: false,
    },
  ]) {
    const g = game(newLiveGame(String(next++)));
    g.sides.a.answers[0] = `answer of ${g.id}`;
    await owner.store.tx(async () => {
      owner.store.gameChanged(g);
      await owner.owners.claim(g);
    });
    events.length = 0;
    loseHanded = lost;
    if (lost) asker.owners.start();
    ask(g);
    await settle(() => asker.owners.owns(g.id));
    if (handed) {
      assert.deepEqual(
        [asker.owners.owns(g.id), owner.owners.owns(g.id), await leaseOf(g.id)],
        [true, false, asker.owners.me],
        what,
      );
      // Let go before it is taken up, and armed from the game as committed.
      assert.deepEqual(events, [['released', 0, g.id], ['armed', 1, g.id, `answer of ${g.id}`]], what);
    } else {
      assert.deepEqual([asker.owners.owns(g.id), owner.owners.owns(g.id), await leaseOf(g.id), events], [false, true, owner.owners.me, []], what);
    }
    asker.owners.stop();
    loseHanded = false;
  }
});
