'use strict';
// A socket.io server for the realtime client's interop tests.
//   node socketio_server.js [port] [pingInterval ms] [pingTimeout ms] [certFile keyFile]
// Every namespace but "/forbidden" accepts; the events below let a test drive the server.
const fs = require('fs');
const { Server } = require('socket.io');

const [port = '0', pingInterval = '300', pingTimeout = '200', certFile, keyFile] =
  process.argv.slice(2);

const server = certFile
  ? require('https').createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) })
  : require('http').createServer();

const io = new Server(server, {
  transports: ['websocket'],
  pingInterval: Number(pingInterval),
  pingTimeout: Number(pingTimeout),
  maxHttpBufferSize: 8 * 1024 * 1024,
});

const lastDisconnectReason = {};

function typeOf(value) {
  if (value === null) return 'null';
  return Array.isArray(value) ? 'array' : typeof value;
}

// Sequence numbers seen per namespace, in arrival order.
const sequences = {};

function serve(socket) {
  const nsp = socket.nsp.name;
  socket.on('disconnect', (reason) => { lastDisconnectReason[nsp] = reason; });
  // Every emit of the client asks for an acknowledgement and ends with its sequence number:
  // acknowledge, note the number, and hand the handlers the arguments without both.
  const on = socket.on.bind(socket);
  socket.on = (event, handler) => on(event, (...args) => {
    if (event === 'disconnect' || event === 'disconnecting') return handler(...args);
    if (typeof args[args.length - 1] === 'function') args.pop()();
    if (args.length >= 2 && Number.isInteger(args[args.length - 1])) (sequences[nsp] ||= []).push(args.pop());
    return handler(...args);
  });

  // Replies "message" with the argument unchanged.
  socket.on('echo', (arg) => socket.emit('message', arg));
  // Replies "message" with what arrived, as the server's JSON parser saw it.
  socket.on('message', (...args) => socket.emit('message', {
    count: args.length, type: typeOf(args[0]), value: args[0],
  }));
  // Replies with the namespace and the handshake as the server saw them.
  socket.on('whoami', () => socket.emit('message', {
    nsp,
    eio: socket.conn.protocol,
    transport: socket.conn.transport.name,
    path: socket.request.url.split('?')[0],
    query: socket.handshake.query,
  }));
  // Sends server-side examples of every kind of argument and packet.
  socket.on('strings', () => {
    socket.emit('message', 'hello');
    socket.emit('message', 'say "hi"');
    socket.emit('message', { action: 'start_game' });
    socket.emit('message');
  });
  socket.on('other', () => socket.emit('other_event', { x: 1 }, 'second'));
  socket.on('ask', () => socket.emit('asks_ack', 'question', (...reply) =>
    socket.emit('message', { acked: true, replyCount: reply.length })));
  socket.on('binary', () => {
    socket.emit('message', Buffer.from([1, 2, 3]));
    socket.emit('message', 'after binary');
  });
  socket.on('kick', () => socket.disconnect());
  socket.on('stats', (of) => socket.emit('message', {
    lastDisconnectReason: lastDisconnectReason[of] || null,
    connected: io.of(of).sockets.size,
    sequences: sequences[of] || [],
    auth: socket.handshake.auth,
  }));
}

io.of('/').on('connection', serve);
const namespaces = io.of(/^\/[\w-]+$/);
namespaces.use((socket, next) => {
  if (socket.nsp.name === '/forbidden') next(new Error('not allowed'));
  else next();
});
namespaces.on('connection', serve);

server.listen(Number(port), '127.0.0.1', () => {
  console.log(`listening ${server.address().port}`);
});
