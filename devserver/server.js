'use strict';
// Development server: node server.js --host 127.0.0.1 --port 3000 --push-port 8800 [--state FILE] [--seed N]
const { createDevServer } = require('./lib/app');
const { parseArgs, USAGE, defaultPasswordsFile } = require('./lib/config');

async function main() {
  let settings;
  try {
    settings = parseArgs(process.argv.slice(2), process.env);
  } catch (err) {
    process.stderr.write(`${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  if (settings.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  if (settings.passwordsFile === undefined) settings.passwordsFile = defaultPasswordsFile();
  const server = await createDevServer(settings);
  const urls = await server.start();
  process.stdout.write(`brenvia devserver ready: game ${urls.main} (REST, realtime, content, graph ${urls.main}/graph), push ${urls.push}\n`);

  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    await server.stop();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((err) => {
  process.stderr.write(`devserver: ${err.message}\n`);
  process.exit(1);
});
