'use strict';
// The extra descriptors of the main listening socket: connections come in through all of them to
// the one server, and none is left taking connections once the server stops.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const net = require('node:net');
const { addAcceptors } = require('../lib/acceptors');
const { startServer } = require('../test-support/harness');

const connectError = (port) =>
  new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(null);
    });
    socket.once('error', (err) => resolve(err.code));
  });

test('a burst of connections is served through the extra acceptors, and a stopped server takes none', async () => {
  const env = await startServer({ extraAcceptors: 7 });
  const { port } = env.server.mainAddress;
  const statuses = await Promise.all(
    Array.from({ length: 200 }, () => fetch(`${env.base}/health`, { headers: { connection: 'close' } }).then((r) => r.status)),
  );
  assert.deepEqual([...new Set(statuses)], [200]);
  await env.stop();
  assert.equal(await connectError(port), 'ECONNREFUSED');
});

test('the extra acceptors serve the server once its own descriptor is closed, and take nothing after their close', async () => {
  const server = http.createServer((req, res) => res.end('ok'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const close = await addAcceptors(server, 3, 511);
  server.close();
  const replies = await Promise.all(
    Array.from({ length: 30 }, () => fetch(`http://127.0.0.1:${port}/`, { headers: { connection: 'close' } }).then((r) => r.text())),
  );
  assert.deepEqual([...new Set(replies)], ['ok']);
  close();
  server.closeAllConnections();
  assert.equal(await connectError(port), 'ECONNREFUSED');
});
