'use strict';
// The main port's connections: the extra descriptors of its listening socket (connections come
// in through all of them to the one server, with the socket options the server gives its own,
// and none is taken once the server stops) and how long an idle kept-alive connection stays.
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

const burst = (port, count) =>
  Promise.all(Array.from({ length: count }, () => fetch(`http://127.0.0.1:${port}/`, { headers: { connection: 'close' } }).then((r) => r.text())));

test('a burst of connections is served through the extra descriptors, and a stopped server takes none', async () => {
  const env = await startServer({ extraAcceptors: 7 });
  const { port } = env.server.mainAddress;
  const statuses = await Promise.all(
    Array.from({ length: 200 }, () => fetch(`${env.base}/health`, { headers: { connection: 'close' } }).then((r) => r.status)),
  );
  assert.deepEqual([...new Set(statuses)], [200]);
  await env.stop();
  assert.equal(await connectError(port), 'ECONNREFUSED');
});

test('the extra descriptors alone serve the server, as its own accept would, and take nothing once closed', async () => {
  // What the handler sees of each connection: the server it belongs to and its options.
  const server = http.createServer((req, res) => res.end(JSON.stringify({ own: req.socket.server === server, halfOpen: req.socket.allowHalfOpen })));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const lines = [];
  const close = await addAcceptors(server, 3, 511, (line) => lines.push(line));
  // Its own descriptor closed, every connection comes through the extra ones.
  server.close();
  const replies = await burst(port, 30);
  assert.deepEqual([...new Set(replies)], [JSON.stringify({ own: true, halfOpen: true })]);
  close();
  server.closeAllConnections();
  assert.equal(await connectError(port), 'ECONNREFUSED');
  assert.deepEqual(lines, []);
});

test('an idle kept-alive connection stays open for the time the server announces, and goes after it', async (t) => {
  // Well past the pauses of a client between two requests.
  const env = await startServer();
  t.after(() => env.stop());
  const res = await new Promise((resolve, reject) => http.get(`${env.base}/health`, { agent: false, headers: { connection: 'keep-alive' } }, resolve).on('error', reject));
  res.resume();
  res.socket.destroy();
  assert.equal(res.headers['keep-alive'], 'timeout=65');

  // The server itself closes one left idle past a short setting.
  const short = await startServer({ keepAliveMs: 200 });
  t.after(() => short.stop());
  const socket = net.connect(short.server.mainAddress.port, '127.0.0.1');
  let text = '';
  socket.setEncoding('utf8');
  socket.on('data', (chunk) => (text += chunk));
  const ended = new Promise((resolve) => socket.once('end', resolve));
  socket.write('GET /health HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n');
  const started = Date.now();
  await ended;
  socket.destroy();
  assert.match(text, /^HTTP\/1\.1 200 /);
  assert.ok(Date.now() - started >= 150, 'not closed before its time');
});
