'use strict';
// A TCP proxy between game clients and the development server that makes a bad network:
// usage: node fault_proxy.js <target port> [max delay ms]
//
// GET /open?count=N on the control port opens N listening ports, one per client, and answers
// them as a JSON array. Every chunk through one of them, both ways, waits a random 0 to max
// delay ms (800 by default), in order: a chunk never overtakes the one before it. The first
// WebSocket connection of each port (the client's realtime channel) is cut once, 20 to 40 s
// after it opened; the client's reconnection passes. GET /cuts answers the cuts so far:
// [{"port","afterMs"}]. Prints "listening <control port>" once ready.
const net = require('node:net');
const http = require('node:http');

const target = Number(process.argv[2]);
const maxDelay = process.argv[3] !== undefined ? Number(process.argv[3]) : 800;
const cuts = [];
const servers = [];

// Writes chunks to `to` after their delays, in the order they came: one queue and one timer a
// direction, so that no chunk overtakes another (timers alone do not keep their order).
function delayedPipe(from, to) {
  const queue = [];
  let timer = null;
  let ended = false;
  const pump = () => {
    timer = null;
    while (queue.length > 0 && queue[0].at <= Date.now()) {
      const { chunk } = queue.shift();
      if (!to.destroyed) to.write(chunk);
    }
    if (queue.length > 0) timer = setTimeout(pump, queue[0].at - Date.now());
    else if (ended) to.end();
  };
  from.on('data', (chunk) => {
    const last = queue.length > 0 ? queue[queue.length - 1].at : 0;
    queue.push({ chunk, at: Math.max(last, Date.now() + Math.random() * maxDelay) });
    if (!timer) timer = setTimeout(pump, queue[0].at - Date.now());
  });
  from.on('end', () => {
    ended = true;
    if (!timer) pump();
  });
  from.on('error', () => to.destroy());
  from.on('close', () => {
    if (queue.length === 0) to.destroy();
  });
  to.on('close', () => {
    clearTimeout(timer);
    queue.length = 0;
    from.destroy();
  });
}

function openPort() {
  let channelCut = false;
  const server = net.createServer((client) => {
    const upstream = net.connect(target, '127.0.0.1');
    delayedPipe(client, upstream);
    delayedPipe(upstream, client);
    client.once('data', (first) => {
      if (channelCut || !/^upgrade:\s*websocket/im.test(first.toString('latin1'))) return;
      channelCut = true;
      const after = 20000 + Math.random() * 20000;
      setTimeout(() => {
        cuts.push({ port: server.address().port, afterMs: Math.round(after) });
        client.destroy();
        upstream.destroy();
      }, after);
    });
  });
  servers.push(server);
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

const control = http.createServer(async (req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  res.setHeader('Content-Type', 'application/json');
  if (url.pathname === '/open') {
    const count = Math.min(200, Math.max(1, Number(url.searchParams.get('count')) || 1));
    const ports = [];
    for (let i = 0; i < count; i++) ports.push(await openPort());
    res.end(JSON.stringify(ports));
  } else if (url.pathname === '/cuts') {
    res.end(JSON.stringify(cuts));
  } else {
    res.statusCode = 404;
    res.end('{}');
  }
});
control.listen(0, '127.0.0.1', () => console.log(`listening ${control.address().port}`));
process.on('SIGTERM', () => process.exit(0));
