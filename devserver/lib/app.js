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
const { createOwners } = require('./owners');
const { createLocalHub, createRedisHub, quietPublisher, routeSubscriber } = require('./hub');
const { createMetrics } = require('./metrics');
const { createAdapter } = require('@socket.io/redis-adapter');
const { Emitter } = require('@socket.io/redis-emitter');
const { createRng } = require('./rng');
const { addAcceptors } = require('./acceptors');
const { createErrorHandler } = require('./errors');
const { DEFAULTS, isLoopback, maskedUrl } = require('./config');

const ROOT = path.join(__dirname, '..');
// A deep accept queue: a burst of connections waits rather than retrying its SYN.
const BACKLOG = 4096;

// Paths may carry access tokens (login path, Graph query strings): never log those parts.
function loggablePath(url) {
  const pathOnly = url.split('?')[0];
  return pathOnly.replace(/(\/token\/)[^/]*/, '$1***');
}

// The bots' XP, drawn once from the seed (the same in every process that starts on the store).
async function seedBotXp(users, catalogue, graph, rng) {
  for (const u of graph.testUsers.list.filter((x) => x.bot)) {
    const user = { id: u.id, name: `${u.first_name} ${u.last_name}`, bot: true, xp: 0, topicXp: {}, wins: 0, plays: 0 };
    for (const sub of catalogue.subtopics()) {
      const xp = 40 + rng.int(560);
      user.topicXp[sub.name] = xp;
      user.xp += xp;
    }
    user.plays = Math.ceil(user.xp / 180);
    user.wins = Math.floor(user.plays / 2);
    if (!(await users.exists(u.id))) await users.put(user);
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

  const store = await createStore({
    file: options.statePath,
    databaseUrl: options.databaseUrl,
    walLimitBytes: options.walLimitBytes,
    checkpointIntervalMs: options.checkpointIntervalMs,
    log,
  });
  let hub;
  try {
    hub = options.redisUrl ? await createRedisHub(options.redisUrl, { log, heldCap: options.hubHeldCap, heldBytes: options.hubHeldBytes }) : createLocalHub();
  } catch (err) {
    await store.close();
    throw new Error(`redis ${maskedUrl(options.redisUrl)}: ${err.message}`);
  }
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

  const graph = createGraph({ dataFile: path.join(dataDir, 'graph-users.json'), users, store, hub, publicBase, options });
  try {
    await store.tx(() => seedBotXp(users, catalogue, graph, rng));
    await graph.seedPasswords();
  } catch (err) {
    await hub.close();
    await store.close();
    throw err;
  }
  if (!options.passwordsFile && !options.openDevLogin) log('devserver: no --passwords seed file: only players with a stored password can log in');
  if (options.openDevLogin) log('devserver: WARNING: --open-dev-login: anyone who reaches this loopback address logs in as any player without a password');

  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  const mainServer = http.createServer(app);
  mainServer.keepAliveTimeout = options.keepAliveMs;

  // A process alone on its store owns every live game; with Redis it shares them by lease.
  const owners = createOwners({ store, hub, options, log, exclusive: !options.redisUrl });
  let realtime = null;
  let bots = null;
  let push = null;
  const games = createGames({
    store,
    catalogue,
    users,
    rng,
    hub,
    options,
    hooks: {
      deliver: (gameId, side, message) => realtime.deliver(gameId, side, message),
      closeChannel: (gameId) => realtime.closeChannel(gameId),
      gameEnded: (gameId) => realtime.gameEnded(gameId),
      invitationReady: (game) => bots.invitationReady(game),
      notify: (userId, message) => push.sendToUser(userId, message),
      liveCreated: (game) => owners.claim(game),
      liveChanged: (game) => owners.liveChanged(game),
      log,
    },
  });
  let adapter = null;
  let emitter = null;
  if (hub.kind === 'redis') {
    // One namespace a game: each adds its listener to the adapter's publisher, and gets the
    // messages of its own pattern and channels from the shared subscriber. (Socket.IO makes an
    // adapter with new: a function, not an arrow.)
    const [adapterPub, adapterSub] = [hub.pub.duplicate(), hub.sub.duplicate()];
    adapterPub.setMaxListeners(0);
    const publisher = quietPublisher(adapterPub, log);
    const routed = routeSubscriber(adapterSub);
    adapter = function routedAdapter(nsp) {
      return createAdapter(publisher, routed.client())(nsp);
    };
    emitter = new Emitter(hub.pub);
    let lost = false;
    adapterSub.on('close', () => {
      lost = true;
    });
    adapterSub.on('ready', () => {
      if (!lost) return;
      lost = false;
      realtime.replayHeld().catch((err) => log(`realtime: replay after Redis came back: ${err.message}`));
    });
  }
  const metrics = createMetrics();
  realtime = createRealtime({
    httpServer: mainServer,
    games,
    catalogue,
    store,
    hub,
    tokenOwner: (token) => graph.tokenOwner(token),
    inProcess: (userId) => bots.isBot(userId),
    toSink: (gameId, side, message) => owners.toSink(gameId, side, message),
    channelHeld: (gameId) => owners.channelHeld(gameId),
    adapter,
    emitter,
    metrics,
    options,
    log,
  });
  const botIds = graph.testUsers.list.filter((u) => u.bot).map((u) => u.id);
  bots = createBots({ ids: botIds, games, catalogue, realtime, store, rng, options, log });
  owners.attach({ games, bots });

  const matchmaking = createMatchmaking({ games, users, bots, botIds, catalogue, store, hub, rng, options, log, processId: owners.me });

  const errors = createErrorHandler({
    log,
    graphPrefix: '/graph',
    extraFor: (req) => (req.authorisedUser ? nonces.issue(req.authorisedUser).then((nonce) => ({ nonce })) : {}),
    describe: (req) => `${req.method} ${loggablePath(req.originalUrl)}`,
  });
  push = createPush({ store, users, hub, tokenOwner: (token) => graph.tokenOwner(token), options, log, jsonErrors: errors });

  if (options.logRequests) {
    const logger = (name) => (req, res, next) => {
      res.on('finish', () => log(`${name} ${req.method} ${loggablePath(req.originalUrl)} ${res.statusCode}`));
      next();
    };
    app.use(logger('main'));
    push.app.use(logger('push'));
  }

  let stopping = false;
  // Up while the process runs; one that is stopping is taken out of the balancer first. (The
  // database is not asked: all processes share it, and while it is away each request gets 503.)
  app.get('/health', (req, res) => {
    if (stopping) res.status(503).json({ status: 'stopping' });
    else res.json({ status: 'ok' });
  });
  app.get('/metrics', async (req, res) => {
    res.set('Content-Type', metrics.contentType);
    res.send(await metrics.render({ owners, realtime, push, store, hub }));
  });
  app.use('/api', createRest({ catalogue, site, users, games, nonces, graph, push, bots, matchmaking, store, hub, options, publicBase }));
  app.use('/graph', graph.router);
  app.use(content.router);
  app.use((req, res) => res.status(404).json({ error: 'not found' }));
  app.use(errors);

  const pushServer = http.createServer(push.app);
  let started = false;
  let sweeper = null;
  let liveKeeper = null;
  let closeAcceptors = () => {};

  // Expired tokens and unbound registrations go, and the messages of games long over.
  async function sweep() {
    await store.tx(async () => {
      await graph.pruneTokens();
      await push.sweep();
      await realtime.sweep();
      await owners.sweep();
      await matchmaking.sweep();
    });
  }

  function listen(server, port) {
    return new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen({ port, host: options.host, backlog: BACKLOG }, () => {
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
      await owners.takeOver();
      if (!options.redisUrl) {
        const invited = await store.all(`SELECT g.id FROM games g JOIN game_sides b ON b.game_id = g.id AND b.side = 'b'
          WHERE g.mode = 'async' AND g.status = 'invitation' AND b.player_id IN (${botIds.map(() => '?').join(', ')})`, botIds);
        for (const { id } of invited) await store.tx(async () => bots.resume(await games.get(String(id))));
      }
      owners.start();
      mainAddress = await listen(mainServer, options.port);
      try {
        closeAcceptors = await addAcceptors(mainServer, options.extraAcceptors, BACKLOG, log);
      } catch (err) {
        log(`devserver: the listening socket has no extra descriptors (${err.message}): a busy process takes in new connections more slowly`);
      }
      try {
        this.pushAddress = await listen(pushServer, options.pushPort);
      } catch (err) {
        closeAcceptors();
        mainServer.close();
        throw err;
      }
      started = true;
      this.mainAddress = mainAddress;
      sweeper = setInterval(() => sweep().catch((err) => log(`sweep: ${err.message}`)), options.sweepIntervalMs);
      sweeper.unref();
      liveKeeper = setInterval(() => hub.refreshLive(), 15000);
      liveKeeper.unref();
      log(`devserver process ${process.pid}: store ${store.describe}, adapter ${hub.kind === 'redis' ? `redis ${maskedUrl(options.redisUrl)}` : 'in memory'}, port ${mainAddress.port}, push port ${this.pushAddress.port}`);
      return { main: publicBase(), push: `http://${options.host}:${this.pushAddress.port}` };
    },
    get baseUrl() {
      return publicBase();
    },
    get pushUrl() {
      return `http://${options.host}:${this.pushAddress.port}`;
    },
    sweep,
    owners,
    hub,
    async stop() {
      stopping = true;
      clearInterval(sweeper);
      clearInterval(liveKeeper);
      owners.stop();
      matchmaking.stop();
      bots.stop();
      games.stop();
      push.closeStreams();
      if (started) {
        started = false;
        closeAcceptors();
        const closePush = new Promise((resolve) => pushServer.close(() => resolve()));
        pushServer.closeAllConnections();
        const closeMain = realtime.close();
        mainServer.closeAllConnections();
        await Promise.all([closeMain, closePush]);
      }
      await hub.close();
      await store.close();
    },
  };
}

module.exports = { createDevServer, loggablePath };
