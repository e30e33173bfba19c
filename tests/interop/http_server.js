'use strict';
// HTTP routes for the HTTP client's interop tests, on a free loopback port.
//   node http_server.js [port] [certFile keyFile]   (HTTPS with the certificate when given)
const fs = require('fs');

const [port = '0', certFile, keyFile] = process.argv.slice(2);

const BIG_SIZE = 5 * 1024 * 1024;
const big = Buffer.alloc(BIG_SIZE);
for (let i = 0; i < BIG_SIZE; i++) big[i] = i % 251;

let aborted = 0;

const handler = (req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const parts = url.pathname.split('/').filter(Boolean);
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    switch (parts[0]) {
      case 'status':
        res.writeHead(Number(parts[1]), { 'Content-Type': 'text/plain' });
        res.end(`status ${parts[1]}`);
        return;
      case 'echo':
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({
          method: req.method,
          contentType: req.headers['content-type'] || null,
          custom: req.headers['x-test'] || null,
          expect: req.headers.expect || null,
          bodyLength: body.length,
          bodyChecksum: body.reduce((sum, b) => (sum * 31 + b) >>> 0, 0),
          body: body.length <= 1024 ? body.toString('utf8') : null,
        }));
        return;
      case 'delay':
        req.socket.on('close', () => { if (!res.writableEnded) aborted++; });
        setTimeout(() => { if (!res.destroyed) res.end('late'); }, Number(parts[1]));
        return;
      case 'stall':
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        res.write('part');
        return;
      case 'silent':
        return;
      case 'big':
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        res.end(big);
        return;
      case 'redirect':
        res.writeHead(302, { Location: '/status/200' });
        res.end('moved');
        return;
      case 'stats':
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ aborted }));
        return;
      default:
        res.writeHead(404);
        res.end();
    }
  });
};

const server = certFile
  ? require('https').createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, handler)
  : require('http').createServer(handler);

server.listen(Number(port), '127.0.0.1', () => {
  console.log(`listening ${server.address().port}`);
});
