'use strict';
// The messages a process holds while Redis is away: their order, and their bounds.
const test = require('node:test');
const assert = require('node:assert/strict');
const { createHeldMessages } = require('../lib/hub');

const texts = (held) => {
  const out = [];
  for (let e = held.first(); e; e = held.first()) {
    out.push(e.text);
    held.remove(e);
  }
  return out;
};

test('held messages come out in the order they were published, the oldest dropped beyond a bound', () => {
  const cases = [
    { name: 'under both bounds', cap: 10, capBytes: 1000, add: [[1, 'a'], [2, 'b'], [3, 'c']], kept: ['a', 'b', 'c'], dropped: 0 },
    // A publish that fails after a later one was held goes before it.
    { name: 'a late failure of an earlier publish', cap: 10, capBytes: 1000, add: [[2, 'b'], [3, 'c'], [1, 'a']], kept: ['a', 'b', 'c'], dropped: 0 },
    { name: 'beyond the count', cap: 2, capBytes: 1000, add: [[1, 'a'], [2, 'b'], [3, 'c'], [4, 'd']], kept: ['c', 'd'], dropped: 2 },
    // Each weighs its channel ('push', 4 bytes) and its text (3 bytes).
    { name: 'beyond the bytes', cap: 10, capBytes: 15, add: [[1, '"a"'], [2, '"b"'], [3, '"c"']], kept: ['"b"', '"c"'], dropped: 1 },
    { name: 'one alone beyond the bytes', cap: 10, capBytes: 5, add: [[1, '"a"']], kept: [], dropped: 1 },
  ];
  for (const c of cases) {
    const held = createHeldMessages({ cap: c.cap, capBytes: c.capBytes });
    for (const [seq, text] of c.add) held.add(seq, 'push', text);
    assert.equal(held.dropped, c.dropped, c.name);
    assert.equal(held.bytes, c.kept.reduce((n, text) => n + 4 + Buffer.byteLength(text), 0), c.name);
    assert.deepEqual(texts(held), c.kept, c.name);
    assert.deepEqual([held.size, held.bytes], [0, 0], c.name);
  }
});

test('a message published again is removed by itself, whatever was held before it meanwhile', () => {
  const held = createHeldMessages({ cap: 10, capBytes: 1000 });
  held.add(2, 'game', 'b');
  const sending = held.first();
  held.add(1, 'game', 'a');
  held.remove(sending);
  held.remove(sending);
  assert.deepEqual(texts(held), ['a']);
});
