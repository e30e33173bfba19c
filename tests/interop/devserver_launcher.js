'use strict';
// Starts the development server in process on the given ports:
//   node devserver_launcher.js <port> <push-port>
// and prints "listening <port>" once both accept connections.
const { createDevServer } = require('../../devserver/lib/app');

async function main() {
  const [port, pushPort] = process.argv.slice(2).map(Number);
  const server = await createDevServer({ host: '127.0.0.1', port, pushPort, log: () => {} });
  await server.start();
  process.stdout.write(`listening ${port}\n`);
  process.on('SIGTERM', async () => {
    await server.stop();
    process.exit(0);
  });
}

main().catch((err) => {
  process.stderr.write(`devserver launcher: ${err.message}\n`);
  process.exit(1);
});
