'use strict';
// The development server for the end-to-end plays, in process, with a control port for the test:
//   node e2e_server.js <port> <push-port> <control-port> <bot-delay-scale> [--match-bot-after S]
//        [--cluster N]
// prints "listening <port>" once the server and the control port accept connections. With
// --cluster, N server processes behind HAProxy on redis-server and PostgreSQL, on ports they
// pick: "listening" names HAProxy's port (the push port is HAProxy's too).
// Control routes (GET, JSON replies, loopback only):
//   /stored?user=U&opponent=O   what the server holds for player U: the latest finished game
//                               against O as U sees it ("game", "result" from loadresultdata)
//                               and U's statistics ("info")
//   /answers?game=ID            each side's stored answers of the game: {"a":[...],"b":[...]},
//                               "-" for none, and the rounds the server filled ({"autoA","autoB"})
//   /phone?user=U           opens a push stream bound to U, as a phone whose game is closed
//   /phone/next?user=U      the first message that stream got (waits up to 60 s)
//   /cluster                the ports of each server process: {"servers":[{"port","pushPort"}],
//                           "pushPort"} (HAProxy's push port); one process: itself
const http = require('node:http');
const { createDevServer } = require('../../devserver/lib/app');
const { startCluster } = require('../../devserver/cluster/start');
const { createStore } = require('../../devserver/lib/store');
const { Player, livePush, PASSWORDS_FILE } = require('../../devserver/test-support/harness');

async function main() {
  const [port, pushPort, controlPort] = process.argv.slice(2, 5).map(Number);
  const botDelayScale = Number(process.argv[5] || '1');
  // The players log in with the passwords of the shared seed file (BRENVIA_PASSWORDS_FILE).
  const options = { host: '127.0.0.1', port, pushPort, botDelayScale, passwordsFile: PASSWORDS_FILE, passwordCost: 1024, log: () => {} };
  const rest = process.argv.slice(6);
  let workers = 0;
  while (rest.length > 0) {
    const [flag, value] = rest.splice(0, 2);
    if (flag === '--match-bot-after' && value !== undefined) options.matchBotAfterMs = Number(value) * 1000;
    else if (flag === '--cluster' && /^[1-8]$/.test(value || '')) workers = Number(value);
    else throw new Error(`bad option ${flag}`);
  }
  const { base, pushBase, servers, stored, stop } = workers > 0 ? await clusterOf(workers, options) : await oneProcess(options);
  const phones = new Map();

  async function signedIn(user, regid = 'null') {
    const player = new Player(base, user);
    await player.devLogin('public_profile,user_friends,user_location');
    await player.login(regid);
    return player;
  }

  const routes = {
    '/stored': async (q) => {
      const user = q.get('user');
      const player = await signedIn(user);
      const menu = await player.post(`/api/loadMainMenuData/${user}`);
      const index = menu.reportsPlayerIds.indexOf(q.get('opponent'));
      if (index < 0) throw new Error('no finished game against that player');
      const game = menu.reports[index];
      const result = await player.post(`/api/loadresultdata/player/${user}/${game}`);
      const info = await player.post(`/api/game/player/${user}/userinfo/${user}`);
      return { game, result, info };
    },
    '/answers': async (q) => {
      const game = await stored(q.get('game'));
      if (!game) throw new Error('no such game');
      const { a, b } = game.sides;
      return { a: a.answers, b: b.answers, autoA: a.auto, autoB: b.auto, status: game.status };
    },
    '/phone': async (q) => {
      const player = await signedIn(q.get('user'));
      const stream = await livePush(player, pushBase);
      phones.set(q.get('user'), stream);
      return { regid: stream.regid };
    },
    '/phone/next': async (q) => {
      const stream = phones.get(q.get('user'));
      if (!stream) throw new Error('no phone for that user');
      return stream.next(1, 60000);
    },
    '/cluster': async () => ({ servers, pushPort: Number(new URL(pushBase).port) }),
  };

  const send = (res, status, body) => {
    const text = JSON.stringify(body);
    res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text), Connection: 'close' });
    res.end(text);
  };
  const control = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const route = routes[url.pathname];
    try {
      if (!route) throw new Error('unknown route');
      send(res, 200, await route(url.searchParams));
    } catch (err) {
      send(res, 500, { error: err.message });
    }
  });
  await new Promise((resolve) => control.listen(controlPort, '127.0.0.1', resolve));
  process.stdout.write(`listening ${new URL(base).port}\n`);
  process.on('SIGTERM', async () => {
    for (const stream of phones.values()) stream.close();
    control.close();
    await stop();
    process.exit(0);
  });
}

async function oneProcess(options) {
  const server = await createDevServer(options);
  await server.start();
  return {
    base: `http://127.0.0.1:${options.port}`,
    pushBase: `http://127.0.0.1:${options.pushPort}`,
    servers: [{ port: options.port, pushPort: options.pushPort }],
    stored: (id) => server.games.get(id),
    stop: () => server.stop(),
  };
}

// The cluster's processes take the settings of the one process as flags.
async function clusterOf(workers, options) {
  const serverArgs = ['--bot-delay-scale', String(options.botDelayScale), '--passwords', options.passwordsFile, '--password-cost', String(options.passwordCost)];
  if (options.matchBotAfterMs !== undefined) serverArgs.push('--match-bot-after', String(options.matchBotAfterMs / 1000));
  const cluster = await startCluster({ workers, fast: true, serverArgs });
  const store = await createStore({ databaseUrl: cluster.postgres.url });
  return {
    base: cluster.base,
    pushBase: cluster.push,
    servers: cluster.servers.map((s) => ({ port: s.port, pushPort: s.pushPort })),
    stored: (id) => store.loadGame(String(id)),
    stop: async () => {
      await store.close();
      await cluster.stop();
    },
  };
}

main().catch((err) => {
  process.stderr.write(`e2e server: ${err.message}\n`);
  process.exit(1);
});
