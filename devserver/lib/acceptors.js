'use strict';
// More ways in to a listening socket. libuv (this Node's is 1.46) accepts one connection
// per readiness of a listening descriptor, that is one a turn of the event loop: a process busy
// with a few thousand sockets turns some 50 times a second (traced: 98 accept4 calls to 104
// epoll_pwait in 2 s, while 2 000 connections waited in the accept queue for 14 s and clients
// gave up). A helper process that lives only for the start hands the server's socket back a
// number of times (each a new descriptor of the same socket, as the cluster module shares one),
// and each of these passes its connections to the server: as many more accepted a turn.
const net = require('node:net');
const { spawn } = require('node:child_process');

// The helper gets the socket as a bare handle (it never listens on it itself), sends it back
// `count` times and ends once the server has them all (and lets it go).
const HELPER = `
process.once('message', (msg, handle) => {
  process.once('disconnect', () => handle.close());
  for (let i = 0; i < msg.count; i++) process.send('socket', handle);
});
`;

// Resolves to a close() of the extra listeners once `count` of them pass their connections to
// `server` (an http.Server already listening, with that backlog).
function addAcceptors(server, count, backlog) {
  return new Promise((resolve, reject) => {
    const extra = [];
    // Stops them taking connections (those they took are the server's to close).
    const close = () => {
      for (const listener of extra) listener.close();
    };
    if (count <= 0) {
      resolve(close);
      return;
    }
    const helper = spawn(process.execPath, ['-e', HELPER], { stdio: ['ignore', 'ignore', 'inherit', 'ipc'] });
    let settled = false;
    const fail = (err) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      helper.kill();
      close();
      reject(err);
    };
    const timer = setTimeout(() => fail(new Error('the acceptor helper did not answer in 10 s')), 10000);
    helper.on('error', fail);
    helper.on('message', (msg, handle) => {
      if (msg !== 'socket' || !handle || settled) return;
      const listener = net.createServer();
      listener.on('connection', (socket) => server.emit('connection', socket));
      listener.listen(handle, backlog);
      extra.push(listener);
      if (extra.length === count) {
        settled = true;
        clearTimeout(timer);
        helper.disconnect();
        resolve(close);
      }
    });
    helper.on('exit', (code) => {
      if (!settled) fail(new Error(`the acceptor helper exited (${code}) before handing over its sockets`));
    });
    helper.send({ count }, server._handle);
  });
}

module.exports = { addAcceptors };
