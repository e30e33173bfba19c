'use strict';
// The server process of the load runs: a development server on a free loopback port with
// `count` simulated players registered, one nonce and one login token issued to each; a JSON
// text of settings may follow the count. Talks to its parent over IPC: sends {ready} once
// listening, answers {report} with the queue.
const { createDevServer } = require('../lib/app');

async function main() {
  const count = Number(process.argv[2]);
  const settings = process.argv[3] ? JSON.parse(process.argv[3]) : {};
  // Every simulated player comes from loopback: no cap per address.
  const server = await createDevServer({ port: 0, pushPort: 0, socketsPerAddress: 0, streamsPerAddress: 0, log: (line) => process.stderr.write(`${line}\n`), ...settings });
  const players = [];
  for (let i = 0; i < count; i++) {
    const id = `load${String(i).padStart(5, '0')}`;
    await server.users.register(id, `Pemain ${i}`);
    players.push({ id, nonce: await server.nonces.issue(id), token: await server.graph.issueToken(id, 'public_profile') });
  }
  await server.start();
  process.on('message', async (msg) => {
    if (msg === 'report') {
      process.send({ waiting: await server.matchmaking.waiting() });
    } else if (msg === 'stop') {
      await server.stop();
      process.exit(0);
    }
  });
  process.send({ ready: true, base: server.baseUrl, players, subtopics: server.catalogue.subtopics().map((s) => s.name) });
}

main().catch((err) => {
  process.stderr.write(`${err.stack}\n`);
  process.exit(1);
});
