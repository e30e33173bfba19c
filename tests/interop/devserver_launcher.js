'use strict';
// Starts the development server in process on the given ports:
//   node devserver_launcher.js <port> <push-port> [object|string] [content folder] [bot delay scale]
//                              [matchmaking bot after, seconds]
// (an empty argument keeps the default)
// and prints "listening <port>" once both accept connections.
const { createDevServer } = require('../../devserver/lib/app');

async function main() {
  const [port, pushPort] = process.argv.slice(2, 4).map(Number);
  const messageFormat = process.argv[4] || 'object';
  const options = { host: '127.0.0.1', port, pushPort, messageFormat, log: () => {} };
  if (process.argv[5]) options.contentDir = process.argv[5];
  if (process.argv[6]) options.botDelayScale = Number(process.argv[6]);
  if (process.argv[7]) options.matchBotAfterMs = Number(process.argv[7]) * 1000;
  const server = await createDevServer(options);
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
