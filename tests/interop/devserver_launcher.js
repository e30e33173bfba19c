'use strict';
// Starts the development server in process on the given ports:
//   node devserver_launcher.js <port> <push-port> [--message-format object|string]
//        [--content-dir DIR] [--bot-delay-scale X] [--state FILE]
//        [--match-bot-after SECONDS]
// and prints "listening <port>" once both accept connections.
const { createDevServer } = require('../../devserver/lib/app');
const { PASSWORDS_FILE } = require('../../devserver/test-support/harness');

const FLAGS = {
  '--message-format': (o, v) => (o.messageFormat = v),
  '--content-dir': (o, v) => (o.contentDir = v),
  '--bot-delay-scale': (o, v) => (o.botDelayScale = Number(v)),
  '--state': (o, v) => (o.statePath = v),
  '--match-bot-after': (o, v) => (o.matchBotAfterMs = Number(v) * 1000),
};

async function main() {
  const [port, pushPort] = process.argv.slice(2, 4).map(Number);
  // The players log in with the passwords of the shared seed file (BRENVIA_PASSWORDS_FILE).
  const options = { host: '127.0.0.1', port, pushPort, passwordsFile: PASSWORDS_FILE, passwordCost: 1024, log: () => {} };
  const rest = process.argv.slice(4);
  while (rest.length > 0) {
    const flag = rest.shift();
    if (!FLAGS[flag] || rest.length === 0) throw new Error(`bad option ${flag}`);
    FLAGS[flag](options, rest.shift());
  }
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
