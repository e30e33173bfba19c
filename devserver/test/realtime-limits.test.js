'use strict';
// What one player's connections may cost the realtime channel: sockets that do not read, replays,
// the number of sockets, the events of all of them together, connections that join no game,
// channels a newer one replaced.
const test = require('node:test');
const assert = require('node:assert/strict');
const { io } = require('socket.io-client');
const { startServer, Channel, sleep, liveGame, joined, backend } = require('../test-support/harness');

const disconnected = (ch, timeoutMs = 8000) =>
  new Promise((resolve, reject) => {
    if (ch.socket.disconnected) resolve();
    ch.socket.once('disconnect', resolve);
    setTimeout(() => reject(new Error('still connected')), timeoutMs).unref();
  });
const unlimited = { socketEventRate: 1e5, socketEventBurst: 1e6, playerEventRate: 1e5, playerEventBurst: 1e6 };

// The cut-off is the transport's; over PostgreSQL the relays come too slowly (one transaction
// each, one after the other) to fill a paused socket's buffers within the test's time.
test('a socket that does not read is cut off with one line, and the side\'s other socket reads on', { skip: backend !== 'sqlite' && 'relays too slow to fill the buffers' }, async (t) => {
  const env = await startServer({ ...unlimited, sendBufferCap: 64 * 1024 });
  t.after(() => env.stop());
  const { host, guest, push, id } = await liveGame(env);
  t.after(() => push.close());
  const a = await joined(host, id, 'a');
  const b = await joined(guest, id, 'b', { reconnection: false });
  const reader = await joined(guest, id, 'b', { forceNew: true });
  t.after(() => [a, b, reader].forEach((x) => x.close()));

  const cutLines = () => env.lines.filter((l) => /game .* side b does not read what it is sent/.test(l)).length;
  b.socket.io.engine.transport.ws._socket.pause();
  const jawaban = 'x'.repeat(500);
  for (let i = 0; i < 60000 && cutLines() === 0; i++) {
    a.emit('message', { action: 'sync_jawaban', jawaban, time: 1, isHost: true });
    if (i % 500 === 499) await sleep(5);
  }
  // The server works through what it was sent while the socket still reads nothing.
  for (let waited = 0; cutLines() === 0 && waited < 8000; waited += 20) await sleep(20);
  b.socket.io.engine.transport.ws._socket.resume();
  await disconnected(b);
  assert.equal(cutLines(), 1);
  const from = reader.messages.length;
  a.emit('message', { action: 'sync_jawaban', jawaban: 'akhir', time: 1, isHost: true });
  await reader.next('sync_jawaban', from);
});

test('a replay goes only to the socket that asked for it', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { guest, push, id } = await liveGame(env);
  t.after(() => push.close());
  const asking = await joined(guest, id, 'b');
  const other = await joined(guest, id, 'b', { forceNew: true });
  t.after(() => [asking, other].forEach((x) => x.close()));
  await sleep(50);
  const [before, otherBefore] = [asking.messages.length, other.messages.length];
  asking.emit('fetchUnsentMsg', { action: 'all' });
  await asking.next('confirm_start_game', before);
  await sleep(100);
  assert.equal(other.messages.length, otherBefore);
});

test('sockets per player are capped, and so are the events of all of a player\'s sockets together', async (t) => {
  const env = await startServer({ socketsPerPlayer: 2, socketEventRate: 1000, socketEventBurst: 1000, playerEventRate: 10, playerEventBurst: 30 });
  t.after(() => env.stop());
  const { guest, push, id } = await liveGame(env);
  t.after(() => push.close());
  const first = await joined(guest, id, 'b', { reconnection: false });
  const second = await joined(guest, id, 'b', { reconnection: false, forceNew: true });
  const third = Channel.of(guest, id, { reconnection: false, forceNew: true });
  t.after(() => [first, second, third].forEach((x) => x.close()));
  await assert.rejects(third.connected(), /too many connections of this player/);

  // Each socket stays far below its own rate; together they pass the player's.
  const cut = Promise.race([disconnected(first), disconnected(second)]);
  for (let i = 0; i < 20; i++) {
    first.emit('confirmAck', { action: 'x' });
    second.emit('confirmAck', { action: 'x' });
  }
  await cut;
  assert.ok(env.lines.some((l) => /too many events over all sockets of its player/.test(l)));
  // A socket that went gives its place back.
  await sleep(50);
  const again = Channel.of(guest, id, { reconnection: false, forceNew: true });
  t.after(() => again.close());
  await again.connected();
});

test('the "/" namespace and any other that is not a game\'s take nobody, and a refused connection is closed at once', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  for (const [nsp, auth, reason] of [
    ['/', {}, /no such namespace/],
    ['/admin', {}, /no such namespace/],
    ['/1001', { userId: '100001', token: 'EAADforged' }, /not live|not a player/],
  ]) {
    const socket = io(`${env.base}${nsp}`, { transports: ['websocket'], reconnection: false, forceNew: true, auth });
    t.after(() => socket.close());
    const closed = new Promise((resolve) => socket.io.engine.once('close', resolve));
    const error = await new Promise((resolve) => {
      socket.once('connect_error', resolve);
      socket.once('connect', () => resolve(new Error('let in')));
    });
    assert.match(error.message, reason);
    await closed;
  }
});

test('a socket naming a channel that a newer one of its side replaced is refused', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { host, guest, push, id } = await liveGame(env);
  t.after(() => push.close());
  const a = await joined(host, id, 'a');
  t.after(() => a.close());
  const emitNumbered = (ch, seq) => new Promise((resolve) => ch.socket.emit('message', { action: 'sync_jawaban', jawaban: `j${seq}`, time: 1, isHost: false }, seq, resolve));

  const old = await joined(guest, id, 'b', { auth: { channel: 'lama' }, reconnection: false });
  await emitNumbered(old, 1);
  old.close();
  const fresh = await joined(guest, id, 'b', { auth: { channel: 'baru' }, reconnection: false, forceNew: true });
  await emitNumbered(fresh, 1);
  t.after(() => fresh.close());
  const stale = Channel.of(guest, id, { auth: { channel: 'lama' }, reconnection: false, forceNew: true });
  t.after(() => stale.close());
  await assert.rejects(stale.connected(), /replaced by a newer one/);
  await sleep(50);
  assert.deepEqual(a.messages.filter((m) => m.action === 'sync_jawaban').map((m) => m.jawaban), ['j1', 'j1']);
});
