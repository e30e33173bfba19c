'use strict';
// The limits that server processes count into together, through one redis-server: token buckets
// taken from in blocks still hold over every process.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startRedis } = require('../services');
const { createRedisHub } = require('../../lib/hub');

async function redisFor(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brenvia-hub-'));
  const redis = await startRedis({ dir });
  t.after(async () => {
    await redis.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return redis;
}

// Takes one at a time, in turn over the processes' buckets, until a refusal; returns the count let
// through.
async function takeUntilRefused(buckets, key, n = 1) {
  for (let taken = 0; ; taken += n) {
    if (!(await buckets[(taken / n) % buckets.length].take(key, n))) return taken;
  }
}

test('shared token buckets over several processes', async (t) => {
  const redis = await redisFor(t);
  const hubs = [];
  for (let i = 0; i < 3; i++) hubs.push(await createRedisHub(redis.url, { prefix: 'hubtest:' }));
  t.after(() => Promise.all(hubs.map((h) => h.close())));
  // Time stands still: nothing comes back into a bucket while a case runs.
  const now = () => 1000000;

  const cases = [
    // name, processes, burst, taken at once; a block is a fiftieth of the burst.
    { name: 'one process, blocks of 20', processes: 1, burst: 1000, n: 1 },
    { name: 'three processes, blocks of 20', processes: 3, burst: 1000, n: 1 },
    { name: 'three processes, blocks of 1', processes: 3, burst: 30, n: 1 },
    { name: 'three processes, takes of 7', processes: 3, burst: 1000, n: 7 },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const buckets = hubs.slice(0, c.processes).map((h) => h.sharedBuckets(c.name, { rate: 1, burst: c.burst, now }));
      const block = Math.max(1, Math.floor(c.burst / 50));
      const taken = await takeUntilRefused(buckets, 'player', c.n);
      // Never more than the one bucket; short of it by at most what each process keeps of a block.
      assert.ok(taken <= c.burst, `${taken} let through, over the burst of ${c.burst}`);
      assert.ok(taken > c.burst - c.n - c.processes * (block - 1), `${taken} let through, far short of ${c.burst}`);
      // A refused take spent nothing: what a process still holds it can spend.
      const more = [];
      for (const b of buckets) more.push(await b.take('player', 1));
      assert.ok(taken + more.filter(Boolean).length <= c.burst);
      // Another key has its own bucket.
      assert.equal(await buckets[0].take('other', c.n), true);
    });
  }

  await t.test('takes of one key at the same time in one process', async () => {
    const bucket = hubs[0].sharedBuckets('together', { rate: 1, burst: 500, now });
    const results = await Promise.all(Array.from({ length: 600 }, () => bucket.take('player')));
    assert.equal(results.filter(Boolean).length, 500);
  });
});
