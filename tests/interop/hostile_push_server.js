'use strict';
// A push server that sends what no real one would, for the desktop push plug-in's interop test.
//   node hostile_push_server.js [port]
// GET /events: the first stream sends one "data:" field that never ends, the second an event
// whose data lines never end, every later one a challenge. GET /stats: {connections, closed}
// (closed: per stream, whether the client has dropped it).
const http = require('http');

const [port = '0'] = process.argv.slice(2);
const CHALLENGE = '{"action":"challenge","game_id":"g3","user_name":"Rudi"}';
const closed = [];

// Writes chunk after chunk while the client reads, until it drops the stream.
function flood(res, chunk) {
  let open = true;
  res.on('close', () => { open = false; });
  const more = () => {
    while (open && res.write(chunk)) { /* the socket takes more */ }
    if (open) res.once('drain', more);
  };
  more();
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  if (url.pathname === '/stats') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ connections: closed.length, closed }));
    return;
  }
  if (url.pathname !== '/events') {
    res.writeHead(404).end();
    return;
  }
  const stream = closed.length;
  closed.push(false);
  res.on('close', () => { closed[stream] = true; });
  res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
  if (stream === 0) {
    res.write('data: ');
    flood(res, 'x'.repeat(16 * 1024));
  } else if (stream === 1) {
    flood(res, `data: ${'y'.repeat(1024)}\n`);
  } else {
    res.write(`: hello\n\ndata: ${CHALLENGE}\n\n`);
  }
});

server.listen(Number(port), '127.0.0.1', () => {
  console.log(`listening ${server.address().port}`);
});
