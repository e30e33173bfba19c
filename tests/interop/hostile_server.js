'use strict';
// A hostile Engine.IO / Socket.IO server for the client's interop tests, written on the bare
// WebSocket library so that it can send what a real server never would.
//   node hostile_server.js [port]
// The client's URL query picks the behaviour (?mode=...; what follows an "@" only names a run
// of it apart); GET /stats?mode=... returns what the server saw of that mode: {connections,
// times (ms), sequences (per connection, as received), handled (each sequence number once, the
// first time it was higher than all before)}.
const http = require('http');
const { WebSocketServer } = require('ws');

const [port = '0'] = process.argv.slice(2);
const BOMB = '['.repeat(2000000);
const stats = {};

function statsOf(mode) {
  return (stats[mode] ||= {
    connections: 0, times: [], sequences: [], handled: [], highest: 0, pongs: [], closes: [],
  });
}

function sequencesOf(st, connection) {
  return (st.sequences[connection - 1] ||= []);
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://localhost');
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(statsOf(url.searchParams.get('mode'))));
});

const wss = new WebSocketServer({ server, path: '/socket.io/', maxPayload: 128 * 1024 * 1024 });

wss.on('connection', (ws, req) => {
  const named = new URL(req.url, 'http://localhost').searchParams.get('mode');
  const st = statsOf(named);
  const mode = (named || '').split('@')[0];
  st.connections++;
  st.times.push(Date.now());
  const connection = st.connections;
  let nsp = '/';
  let received = 0;
  let dead = false;

  const handshake = (pingInterval = 25000, pingTimeout = 20000) => ws.send('0' + JSON.stringify({
    sid: `s${connection}`, upgrades: [], pingInterval, pingTimeout, maxPayload: 1000000,
  }));
  const packet = (text) => ws.send(`4${text.slice(0, 1)}${nsp},${text.slice(1)}`);
  const accept = () => packet('0{"sid":"n"}');

  // What each mode does once the client asks to join the namespace.
  const onJoin = {
    bomb_event() {
      accept();
      packet(`2["message",${BOMB}`);
      packet(`23${BOMB}`);
      packet(`30${BOMB}`);
      packet(`0${BOMB}`);
      ws.send(BOMB);
      packet('2["message","alive"]');
    },
    bomb_connect_error() {
      packet(`4{"message":${BOMB}`);
    },
    ping0: accept,
    ping_day: accept,
    accept_drop() {
      accept();
      ws.terminate();
    },
    big_frame() {
      accept();
      if (connection === 1) packet(`2["message","${'x'.repeat(60 * 1024 * 1024)}"]`);
      else packet('2["message","alive"]');
    },
    freeze: accept,
    // A WebSocket ping, then a message in two fragments; once the pong is back, one more.
    frames() {
      accept();
      ws.ping('hello');
      ws.send(`42${nsp},["mes`, { fin: false });
      ws.send('sage","pieces"]');
    },
    // The first connection is closed by a WebSocket close frame.
    ws_close() {
      accept();
      if (connection === 1) ws.close(4000, 'bye');
      else packet('2["message","back"]');
    },
  };

  ws.on('pong', (data) => {
    st.pongs.push(data.toString());
    packet('2["message","after pong"]');
  });
  // The code of the close frame the client answered with (1005 when it had none).
  ws.on('close', (code) => st.closes.push(code));

  // Emits: 42<nsp>,<ackId>[name, argument, sequence]. In "freeze" the first connection
  // acknowledges only its first 40 and dies after 60.
  const onEvent = (text) => {
    const match = /^42(?:\/[^,]*,)?(\d+)(\[.*)$/s.exec(text);
    if (!match || dead) return;
    const args = JSON.parse(match[2]);
    const sequence = args[args.length - 1];
    received++;
    sequencesOf(st, connection).push(sequence);
    if (sequence > st.highest) {
      st.highest = sequence;
      st.handled.push(sequence);
    }
    if (mode === 'freeze' && connection === 1) {
      if (received <= 40) packet(`3${match[1]}[]`);
      if (received === 60) {
        dead = true;
        ws.terminate();
      }
      return;
    }
    packet(`3${match[1]}[]`);
  };

  ws.on('message', (data) => {
    const text = data.toString();
    if (text.startsWith('40')) {
      const comma = text.indexOf(',');
      nsp = text[2] === '/' ? text.slice(2, comma === -1 ? undefined : comma) : '/';
      (onJoin[mode] || accept)();
    } else if (text.startsWith('42')) {
      onEvent(text);
    }
  });

  switch (mode) {
    case 'bomb_handshake':
      ws.send(`0{"pingInterval":${BOMB}`);
      break;
    case 'silent':
      break;
    case 'ping0':
      handshake(0, 0);
      break;
    case 'ping_day':
      handshake(86400000, 86400000);
      break;
    default:
      handshake();
  }
});

server.listen(Number(port), '127.0.0.1', () => {
  console.log(`listening ${server.address().port}`);
});
