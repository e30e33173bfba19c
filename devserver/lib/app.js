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
const { createContent } = require('./content');
const { createRng } = require('./rng');
const { HttpError } = require('./errors');
const { DEFAULTS } = require('./config');

const ROOT = path.join(__dirname, '..');

// Paths may carry access tokens (login path, Graph query strings): never log those parts.
function loggablePath(url) {
  const pathOnly = url.split('?')[0];
  return pathOnly.replace(/(\/token\/)[^/]*/, '$1***');
}

function jsonErrors(log) {
  // eslint-disable-next-line no-unused-vars
  return (err, req, res, next) => {
    if (err instanceof HttpError) {
      res.status(err.status).json({ ...(err.extra || {}), error: err.message });
    } else if (err && err.type === 'entity.parse.failed') {
      res.status(400).json({ error: 'request body is not valid JSON' });
    } else if (err && Number.isInteger(err.status) && err.status >= 400 && err.status < 500) {
      res.status(err.status).json({ error: 'bad request' });
    } else {
      log(`internal error on ${req.method} ${loggablePath(req.originalUrl)}: ${err && err.message}`);
      res.status(500).json({ error: 'internal error' });
    }
  };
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
  }
}

async function createDevServer(overrides = {}) {
  const options = { ...DEFAULTS, ...overrides };
  const log = options.log || ((line) => process.stderr.write(`${line}\n`));
  const dataDir = options.dataDir || path.join(ROOT, 'data');
  const contentDir = options.contentDir || path.join(ROOT, 'content');

  const catalogue = loadCatalogue(path.join(dataDir, 'questions.json'));
  const site = JSON.parse(fs.readFileSync(path.join(dataDir, 'site.json'), 'utf8'));
  const content = createContent({ dir: contentDir, catalogue, site });

  const store = createStore({ file: options.statePath });
  const nonces = await createNonceBook({ seed: options.nonceSeed, window: options.nonceWindow, issued: store.state.nonces });
  store.setSnapshotExtra(() => ({ nonces: nonces.snapshot() }));
  const rng = createRng(options.seed);
  const users = createUsers(store);

  let mainAddress = null;
  const publicBase = () => {
    if (options.publicUrl) return options.publicUrl.replace(/\/+$/, '');
    const host = options.host === '0.0.0.0' || options.host === '::' ? '127.0.0.1' : options.host;
    const port = mainAddress ? mainAddress.port : options.port;
    return `http://${host.includes(':') ? `[${host}]` : host}:${port}`;
  };

  const graph = createGraph({ dataFile: path.join(dataDir, 'graph-users.json'), users, publicBase, options });
  seedBotXp(users, catalogue, graph, rng);

  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  const mainServer = http.createServer(app);

  let realtime = null;
  let bots = null;
  const games = createGames({
    store,
    catalogue,
    users,
    rng,
    options,
    hooks: {
      deliver: (gameId, side, message) => realtime.deliver(gameId, side, message),
      closeChannel: (gameId) => realtime.closeChannel(gameId),
      invitationReady: (game) => bots.invitationReady(game),
      roundOpened: (game, side, round) => bots.roundOpened(game, side, round),
    },
  });
  realtime = createRealtime({ httpServer: mainServer, games, catalogue, options, log });
  bots = createBots({
    ids: graph.testUsers.list.filter((u) => u.bot).map((u) => u.id),
    games,
    catalogue,
    realtime,
    rng,
    options,
    log,
  });

  const errors = jsonErrors(log);
  const push = createPush({ store, users, options, jsonErrors: errors });

  if (options.logRequests) {
    const logger = (name) => (req, res, next) => {
      res.on('finish', () => log(`${name} ${req.method} ${loggablePath(req.originalUrl)} ${res.statusCode}`));
      next();
    };
    app.use(logger('main'));
    push.app.use(logger('push'));
  }

  app.get('/health', (req, res) => res.json({ status: 'ok' }));
  app.use('/api', createRest({ catalogue, site, users, games, nonces, graph, push, bots, options, publicBase }));
  app.use('/graph', graph.router);
  app.use(content.router);
  app.use((req, res) => res.status(404).json({ error: 'not found' }));
  app.use(errors);

  const pushServer = http.createServer(push.app);
  let started = false;

  function listen(server, port) {
    return new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, options.host, () => {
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
    realtime,
    graph,
    push,
    nonces,
    store,
    async start() {
      mainAddress = await listen(mainServer, options.port);
      try {
        this.pushAddress = await listen(pushServer, options.pushPort);
      } catch (err) {
        mainServer.close();
        throw err;
      }
      started = true;
      this.mainAddress = mainAddress;
      return { main: publicBase(), push: `http://${options.host}:${this.pushAddress.port}` };
    },
    get baseUrl() {
      return publicBase();
    },
    get pushUrl() {
      return `http://${options.host}:${this.pushAddress.port}`;
    },
    async stop() {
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
      store.flush();
    },
  };
}

module.exports = { createDevServer, loggablePath };
