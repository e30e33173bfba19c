'use strict';
// The lease of a live game's owner on the store, on a clock of the test's own: a process that
// stops renewing loses the game to the next process that looks once the lease has run out, and
// with the default settings that is within 5 s of its last renewal whenever the other looks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createOwners } = require('../lib/owners');
const { createLocalHub } = require('../lib/hub');
const { DEFAULTS } = require('../lib/config');
const { testStore } = require('../test-support/harness');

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
