'use strict';
// The Redis subscriber shared by the Socket.IO adapters of many namespaces: each message reaches
// the adapters that subscribed to its pattern or channel, and Redis is asked once per name.
const test = require('node:test');
const assert = require('node:assert/strict');
const { EventEmitter } = require('node:events');
const { routeSubscriber } = require('../lib/hub');

// A subscriber that records what it is asked to subscribe to.
function recordingSubscriber() {
  const sub = new EventEmitter();
  sub.calls = [];
  for (const name of ['psubscribe', 'punsubscribe', 'subscribe', 'unsubscribe']) {
    sub[name] = async (what) => sub.calls.push(`${name} ${what}`);
  }
  return sub;
}

// An adapter's use of its client: a pattern and channels, a listener for each kind.
function adapterOn(routed, name) {
  const client = routed.client();
  const got = [];
  const onPattern = (pattern, channel, message) => got.push(`${pattern}|${channel}|${message}`);
  const onChannel = (channel, message) => got.push(`${channel}|${message}`);
  client.psubscribe(`io#/${name}#*`);
  client.on('pmessageBuffer', onPattern);
  client.subscribe([`io-request#/${name}#`, `io-response#/${name}#`]);
  client.on('messageBuffer', onChannel);
  client.on('error', () => {});
  const close = () => {
    client.punsubscribe(`io#/${name}#*`);
    client.off('pmessageBuffer', onPattern);
    client.unsubscribe([`io-request#/${name}#`, `io-response#/${name}#`]);
    client.off('messageBuffer', onChannel);
  };
  return { got, close };
}

test('messages of the shared subscriber go to their own adapters', async (t) => {
  const sub = recordingSubscriber();
  const routed = routeSubscriber(sub);
  const one = adapterOn(routed, '1001');
  const two = adapterOn(routed, '1002');
  const again = adapterOn(routed, '1001');
  const cases = [
    { what: 'a broadcast to a namespace', emit: ['pmessageBuffer', Buffer.from('io#/1001#*'), Buffer.from('io#/1001#a#'), 'm1'], to: [one, again] },
    { what: 'a broadcast to another namespace', emit: ['pmessageBuffer', Buffer.from('io#/1002#*'), Buffer.from('io#/1002#'), 'm2'], to: [two] },
    { what: 'a request', emit: ['messageBuffer', Buffer.from('io-request#/1002#'), 'm3'], to: [two] },
    { what: 'a pattern nobody asked for', emit: ['pmessageBuffer', Buffer.from('io#/9#*'), Buffer.from('io#/9#'), 'm4'], to: [] },
  ];
  for (const c of cases) {
    await t.test(c.what, () => {
      const before = [one, two, again].map((a) => a.got.length);
      sub.emit(...c.emit);
      [one, two, again].forEach((a, i) => assert.equal(a.got.length - before[i], c.to.includes(a) ? 1 : 0));
    });
  }

  await t.test('Redis is asked once per name, and let go of with its last adapter', async () => {
    assert.deepEqual(sub.calls.filter((c) => c.startsWith('psubscribe')), ['psubscribe io#/1001#*', 'psubscribe io#/1002#*']);
    assert.equal(sub.calls.filter((c) => c.startsWith('subscribe')).length, 4);
    one.close();
    assert.equal(sub.calls.filter((c) => c.startsWith('punsubscribe')).length, 0);
    sub.emit('pmessageBuffer', Buffer.from('io#/1001#*'), Buffer.from('io#/1001#'), 'm5');
    assert.equal(one.got.length, 1, 'a closed adapter gets nothing');
    assert.equal(again.got.length, 2);
    again.close();
    two.close();
    assert.deepEqual(sub.calls.filter((c) => c.startsWith('punsubscribe')), ['punsubscribe io#/1001#*', 'punsubscribe io#/1002#*']);
    assert.equal(sub.calls.filter((c) => c.startsWith('unsubscribe')).length, 4);
    assert.deepEqual(routed.size(), { patterns: 0, channels: 0 });
  });
});
