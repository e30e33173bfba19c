'use strict';
// More ways in to a listening socket. The event loop accepts one new connection a turn from each
// listening descriptor, so a busy loop (turns of several milliseconds) takes in a burst of
// connections slowly: they wait in the kernel's accept queue, and a client that waits too long
// gives up. A helper process that lives only for the start hands the server's socket back a
// number of times (each a new descriptor of the same socket, as the cluster module shares one);
// each passes what it accepts to the server, with the socket options the server itself gives its
// connections: as many connections accepted a turn as there are descriptors.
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

// Resolves to a close() of the extra descriptors once `count` of them pass their connections to
// `server` (a net.Server or http.Server already listening, with that backlog); log(line) is told
// of a failed accept.
function addAcceptors(server, count, backlog, log) {
  return new Promise((resolve, reject) => {
    const extra = [];
    // Stops them taking connections (those they took are the server's to close).
    const close = () => {
      for (const listener of extra.splice(0)) listener.close();
    };
    if (count <= 0) {
      resolve(close);
      return;
    }
    // What the server's own accept does to a new connection (an HTTP server turns Nagle's
    // algorithm off and keeps a half-closed connection open for its reply).
    const socketOptions = {
      allowHalfOpen: server.allowHalfOpen,
      noDelay: server.noDelay,
      keepAlive: server.keepAlive,
      keepAliveInitialDelay: server.keepAliveInitialDelay,
    };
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
      const listener = net.createServer(socketOptions, (socket) => {
        // The server's error events (an HTTP server's 'clientError') are asked of socket.server.
        socket.server = server;
        server.emit('connection', socket);
      });
      listener.on('error', (err) => log(`an extra descriptor of the listening socket: ${err.message}`));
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
