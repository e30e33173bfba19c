'use strict';
// The development server for the end-to-end plays, in process, with a control port for the test:
//   node e2e_server.js <port> <push-port> <control-port> <bot-delay-scale> [--match-bot-after S]
// prints "listening <port>" once the server and the control port accept connections.
// Control routes (GET, JSON replies, loopback only):
//   /stored?user=U&opponent=O   what the server holds for player U: the latest finished game
//                               against O as U sees it ("game", "result" from loadresultdata)
//                               and U's statistics ("info")
//   /answers?game=ID            each side's stored answers of the game: {"a":[...],"b":[...]},
//                               "-" for none, and the rounds the server filled ({"autoA","autoB"})
//   /phone?user=U           opens a push stream bound to U, as a phone whose game is closed
//   /phone/next?user=U      the first message that stream got (waits up to 60 s)
const http = require('node:http');
const { createDevServer } = require('../../devserver/lib/app');
const { Player, livePush, PASSWORDS_FILE } = require('../../devserver/test-support/harness');

async function main() {
  const [port, pushPort, controlPort] = process.argv.slice(2, 5).map(Number);
  const botDelayScale = Number(process.argv[5] || '1');
  // The players log in with the passwords of the shared seed file (BRENVIA_PASSWORDS_FILE).
  const options = { host: '127.0.0.1', port, pushPort, botDelayScale, passwordsFile: PASSWORDS_FILE, passwordCost: 1024, log: () => {} };
  const rest = process.argv.slice(6);
  if (rest.length === 2 && rest[0] === '--match-bot-after') options.matchBotAfterMs = Number(rest[1]) * 1000;
  else if (rest.length > 0) throw new Error(`bad options ${rest.join(' ')}`);
  const server = await createDevServer(options);
  await server.start();
  const base = `http://127.0.0.1:${port}`;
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
      const game = await server.games.get(q.get('game'));
      if (!game) throw new Error('no such game');
      const { a, b } = game.sides;
      return { a: a.answers, b: b.answers, autoA: a.auto, autoB: b.auto, status: game.status };
    },
    '/phone': async (q) => {
      const player = await signedIn(q.get('user'));
      const stream = await livePush(player, `http://127.0.0.1:${pushPort}`);
      phones.set(q.get('user'), stream);
      return { regid: stream.regid };
    },
    '/phone/next': async (q) => {
      const stream = phones.get(q.get('user'));
      if (!stream) throw new Error('no phone for that user');
      return stream.next(1, 60000);
    },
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
  process.stdout.write(`listening ${port}\n`);
  process.on('SIGTERM', async () => {
    for (const stream of phones.values()) stream.close();
    control.close();
    await server.stop();
    process.exit(0);
  });
}

main().catch((err) => {
  process.stderr.write(`e2e server: ${err.message}\n`);
  process.exit(1);
});
