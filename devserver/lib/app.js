'use strict';
// Puts the development server together: game server REST, realtime channel, content, Graph
// emulation on one port; the push service on another.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const express = require('express');

const { loadCatalogue } = require('./catalogue');
const { createStore } = require('./store');
const { createNonceBook } = require('./nonce');
const { createUsers } = require('./users');
const { createGames } = require('./games');
const { createRealtime } = require('./realtime');
const { createPush } = require('./push');
const { createGraph } = require('./graph');
const { createBots } = require('./bots');
const { createRest } = require('./rest');
const { createMatchmaking } = require('./matchmaking');
const { createContent } = require('./content');
const { createRng } = require('./rng');
const { createErrorHandler } = require('./errors');
const { DEFAULTS, isLoopback } = require('./config');

const ROOT = path.join(__dirname, '..');

// Paths may carry access tokens (login path, Graph query strings): never log those parts.
function loggablePath(url) {
  const pathOnly = url.split('?')[0];
  return pathOnly.replace(/(\/token\/)[^/]*/, '$1***');
}

function seedBotXp(users, catalogue, graph, rng) {
  for (const u of graph.testUsers.list.filter((x) => x.bot)) {
    if (users.get(u.id)) continue;
    const user = users.register(u.id, `${u.first_name} ${u.last_name}`, { bot: true });
    for (const sub of catalogue.subtopics()) {
      const xp = 40 + rng.int(560);
      user.topicXp[sub.name] = xp;
      user.xp += xp;
    }
    user.plays = Math.ceil(user.xp / 180);
    user.wins = Math.floor(user.plays / 2);
    users.changed(user);
  }
}

async function createDevServer(overrides = {}) {
  const options = { ...DEFAULTS, ...overrides };
  const log = options.log || ((line) => process.stderr.write(`${line}\n`));
  if (options.openDevLogin && !isLoopback(options.host)) throw new Error('--open-dev-login needs a loopback --host (127.0.0.1, ::1 or localhost)');
  const dataDir = options.dataDir || path.join(ROOT, 'data');
  const contentDir = options.contentDir || path.join(ROOT, 'content');

  const catalogue = loadCatalogue(path.join(dataDir, 'questions.json'));
  const site = JSON.parse(fs.readFileSync(path.join(dataDir, 'site.json'), 'utf8'));
  const content = createContent({ dir: contentDir, catalogue, site });

  const store = createStore({ file: options.statePath, walLimitBytes: options.walLimitBytes, checkpointIntervalMs: options.checkpointIntervalMs });
  const nonces = await createNonceBook({ seed: options.nonceSeed, window: options.nonceWindow, store });
  const rng = createRng(options.seed);
  const users = createUsers(store);

  let mainAddress = null;
  const publicBase = () => {
    if (options.publicUrl) return options.publicUrl.replace(/\/+$/, '');
    const host = options.host === '0.0.0.0' || options.host === '::' ? '127.0.0.1' : options.host;
    const port = mainAddress ? mainAddress.port : options.port;
    return `http://${host.includes(':') ? `[${host}]` : host}:${port}`;
  };

  const graph = createGraph({ dataFile: path.join(dataDir, 'graph-users.json'), users, store, publicBase, options });
  store.tx(() => seedBotXp(users, catalogue, graph, rng));
  try {
    await graph.seedPasswords();
  } catch (err) {
    store.close();
    throw err;
  }
  if (!options.passwordsFile && !options.openDevLogin) log('devserver: no --passwords seed file: only players with a stored password can log in');
  if (options.openDevLogin) log('devserver: WARNING: --open-dev-login: anyone who reaches this loopback address logs in as any player without a password');

  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  const mainServer = http.createServer(app);

  let realtime = null;
  let bots = null;
  let push = null;
  const games = createGames({
    store,
    catalogue,
    users,
    rng,
    options,
    hooks: {
      deliver: (gameId, side, message) => realtime.deliver(gameId, side, message),
      closeChannel: (gameId) => realtime.closeChannel(gameId),
      gameEnded: (gameId) => realtime.gameEnded(gameId),
      invitationReady: (game) => bots.invitationReady(game),
      notify: (userId, message) => push.sendToUser(userId, message),
      roundOpened: (game, side, round) => bots.roundOpened(game, side, round),
    },
  });
  realtime = createRealtime({
    httpServer: mainServer,
    games,
    catalogue,
    store,
    tokenOwner: (token) => graph.tokenOwner(token),
    inProcess: (userId) => bots.isBot(userId),
    options,
    log,
  });
  bots = createBots({
    ids: graph.testUsers.list.filter((u) => u.bot).map((u) => u.id),
    games,
    catalogue,
    realtime,
    store,
    rng,
    options,
    log,
  });

  const matchmaking = createMatchmaking({
    games,
    users,
    bots,
    botIds: graph.testUsers.list.filter((u) => u.bot).map((u) => u.id),
    store,
    rng,
    options,
    log,
  });

  const errors = createErrorHandler({
    log,
    graphPrefix: '/graph',
    extraFor: (req) => (req.authorisedUser ? { nonce: nonces.issue(req.authorisedUser) } : {}),
    describe: (req) => `${req.method} ${loggablePath(req.originalUrl)}`,
  });
  push = createPush({ store, users, tokenOwner: (token) => graph.tokenOwner(token), options, log, jsonErrors: errors });

  if (options.logRequests) {
    const logger = (name) => (req, res, next) => {
      res.on('finish', () => log(`${name} ${req.method} ${loggablePath(req.originalUrl)} ${res.statusCode}`));
      next();
    };
    app.use(logger('main'));
    push.app.use(logger('push'));
  }

  app.get('/health', (req, res) => res.json({ status: 'ok' }));
  app.use('/api', createRest({ catalogue, site, users, games, nonces, graph, push, bots, matchmaking, store, options, publicBase }));
  app.use('/graph', graph.router);
  app.use(content.router);
  app.use((req, res) => res.status(404).json({ error: 'not found' }));
  app.use(errors);

  const pushServer = http.createServer(push.app);
  let started = false;
  let sweeper = null;

  // Expired tokens and unbound registrations go, and the messages of games long over.
  function sweep() {
    store.tx(() => {
      graph.pruneTokens();
      push.sweep();
      realtime.sweep();
    });
  }

  function listen(server, port) {
    return new Promise((resolve, reject) => {
      server.once('error', reject);
      // A deep accept queue: a burst of connections waits rather than retrying its SYN.
      server.listen({ port, host: options.host, backlog: 4096 }, () => {
        server.off('error', reject);
        resolve(server.address());
      });
    });
  }

  return {
    options,
    catalogue,
    users,
    games,
    matchmaking,
    realtime,
    graph,
    push,
    nonces,
    store,
    async start() {
      // The games in play take up their timers and bots before any client can reach them.
      store.tx(() => {
        games.resume();
        bots.resume();
      });
      mainAddress = await listen(mainServer, options.port);
      try {
        this.pushAddress = await listen(pushServer, options.pushPort);
      } catch (err) {
        mainServer.close();
        throw err;
      }
      started = true;
      this.mainAddress = mainAddress;
      sweeper = setInterval(sweep, options.sweepIntervalMs);
      sweeper.unref();
      return { main: publicBase(), push: `http://${options.host}:${this.pushAddress.port}` };
    },
    get baseUrl() {
      return publicBase();
    },
    get pushUrl() {
      return `http://${options.host}:${this.pushAddress.port}`;
    },
    sweep,
    async stop() {
      clearInterval(sweeper);
      matchmaking.stop();
      bots.stop();
      games.stop();
      push.closeStreams();
      if (started) {
        started = false;
        const closePush = new Promise((resolve) => pushServer.close(() => resolve()));
        pushServer.closeAllConnections();
        const closeMain = realtime.close();
        mainServer.closeAllConnections();
        await Promise.all([closeMain, closePush]);
      }
      store.close();
    },
  };
}

module.exports = { createDevServer, loggablePath };
