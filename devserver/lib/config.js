'use strict';
// Settings: defaults, command-line flags and environment.

const DEFAULTS = {
  host: '127.0.0.1',
  port: 3000,
  pushPort: 8800,
  statePath: null,
  seed: 1,
  // Must equal the client's build setting BRENVIA_NONCE_SEED.
  nonceSeed: 2463534242,
  nonceCheck: true,
  nonceWindow: 8,
  messageFormat: 'object',
  botDelayScale: 1,
  roundTimeoutMs: 13000,
  saveTimeoutMs: 30000,
  // A side of a live match without a socket this long has left it (forfeit).
  departureMs: 15000,
  graphPageSize: 25,
  rankingSize: 50,
  pushHeartbeatMs: 15000,
  // Unbound push registrations: dropped this long after their last stream closed; at most this many.
  pushUnboundTtlMs: 10 * 60 * 1000,
  pushUnboundCap: 1000,
  // Development-login tokens expire this long after they were issued.
  tokenLifetimeMs: 24 * 3600 * 1000,
  // Realtime channel: messages kept per side; how long a finished game's last ones stay;
  // events a socket may send per second, and in a burst, before it is disconnected.
  outboxCap: 256,
  outboxRetentionMs: 10 * 60 * 1000,
  socketEventRate: 50,
  socketEventBurst: 600,
  // How often expired tokens and registrations are dropped.
  sweepIntervalMs: 60 * 1000,
  // Matchmaking: a bot comes after this long alone; one request waits at most matchPollMs (below
  // the game client's HTTP read time-out of 15 s); a search keeps its place this long between
  // two requests; at most this many players wait.
  matchBotAfterMs: 8000,
  matchPollMs: 10000,
  matchRejoinMs: 3000,
  matchQueueCap: 5000,
  // A live game's owner renews its lease this often; a lease not renewed this long is taken over.
  leaseRenewMs: 1000,
  leaseMs: 3000,
  // PostgreSQL instead of SQLite (postgres://...), and Redis for several processes (redis://...).
  databaseUrl: null,
  redisUrl: null,
  // Messages between processes that wait while Redis is away: at most this many, and bytes.
  hubHeldCap: 10000,
  hubHeldBytes: 16 * 1024 * 1024,
  publicUrl: null,
  admobEnabled: true,
  logRequests: false,
  // Behind the cluster's HAProxy: a loopback peer's X-Forwarded-For names the client.
  behindProxy: false,
  // Login: the seed file of the development players' passwords; the scrypt cost (N) of new
  // hashes; failed logins a player, and an address, may have in one window before logins stop
  // for the rest of it; the password-less login (loopback only).
  passwordsFile: null,
  passwordCost: 16384,
  loginFailuresPerPlayer: 10,
  loginFailuresPerAddress: 50,
  loginWindowMs: 15 * 60 * 1000,
  openDevLogin: false,
  // Live tokens a player keeps: a new one beyond these ends the oldest.
  tokensPerPlayer: 16,
  // Failed nonce checks a player may have in a window before requests are refused for its rest.
  nonceFailuresPerPlayer: 30,
  nonceWindowMs: 60 * 1000,
  // Disk: the write-ahead log is copied back and truncated every checkpointIntervalMs and kept
  // below walLimitBytes.
  walLimitBytes: 64 * 1024 * 1024,
  checkpointIntervalMs: 1000,
  // Games: open games a player may host (a new challenge beyond them retires the oldest one
  // nobody has played yet, or is refused); new games a player may make a minute.
  openGamesPerPlayer: 30,
  newGamesPerMinute: 30,
  // Connections: unsent bytes of a socket or push stream before it is cut off; realtime sockets
  // and push streams per player and per address; events a player may send a second over all of
  // their sockets (bursts of 12 x that).
  sendBufferCap: 1024 * 1024,
  socketsPerPlayer: 8,
  socketsPerAddress: 256,
  streamsPerPlayer: 4,
  streamsPerAddress: 256,
  playerEventRate: 100,
  playerEventBurst: 1200,
  // A connection that joins no namespace goes after this long.
  connectTimeoutMs: 5000,
  // An idle kept-alive connection of the main port is closed after this long. A request sent on
  // it as the server closes it is reset (and lost to a client that does not send it again), so
  // it stays open well past the pauses of a client between two requests of a match.
  keepAliveMs: 65 * 1000,
  // Descriptors of the main listening socket beside its own (lib/acceptors.js): a busy process
  // accepts this many more new connections a turn of its event loop.
  extraAcceptors: 7,
};

const USAGE = `usage: node server.js [options]
  --host ADDR             address to listen on (default 127.0.0.1)
  --port N                REST, realtime, content and /graph (default 3000)
  --push-port N           push service (default 8800)
  --state FILE            keep the state in the SQLite database FILE (default: in memory)
  --database URL          keep the state in PostgreSQL, postgres://user@host:port/db (env DATABASE_URL)
  --redis URL             share realtime messages, push and matchmaking with other server processes
                          through Redis, redis://host:port (env REDIS_URL)
  --seed N                seed of question picks and bots (default 1)
  --nonce-seed N          seed of the request nonce hash (default 2463534242; env BRENVIA_NONCE_SEED)
  --nonce-check on|off    check request nonces (default on)
  --message-format object|string   realtime messages as objects or JSON text (default object)
  --bot-delay-scale X     multiply every bot delay by X (default 1)
  --round-grace S         seconds after a live round's 10 s before it settles without an answer (default 3)
  --save-timeout S        seconds a live save waits for the other side (default 30)
  --departure-timeout S   seconds a side of a live match may be without its channel before it forfeits (default 15)
  --match-bot-after S     seconds a player waits for a random opponent before a bot comes (default 8)
  --match-poll S          longest wait of one matchmaking request, below the client's read time-out (default 10)
  --graph-page-size N     largest page of /graph friend lists (default 25)
  --token-lifetime S      seconds a development-login token lasts (default 86400)
  --outbox-cap N          realtime messages kept per side of a game (default 256)
  --socket-rate N         realtime events a socket may send per second (default 50; bursts of 12 x N)
  --public-url URL        base address written into replies (default http://HOST:PORT)
  --passwords FILE        seed file of the development players' passwords, written when missing
                          (env BRENVIA_PASSWORDS_FILE; default ~/.local/share/brenvia/dev-passwords.json)
  --password-cost N       scrypt cost N of new password hashes, a power of two (default 16384)
  --login-failures N      failed logins per player in one window (default 10; per address 5 x N)
  --login-window S        seconds of that window (default 900)
  --nonce-failures N      stale nonces a player may send in a minute before requests are refused (default 30)
  --open-dev-login        logins without a password, for local experiments (loopback --host only)
  --wal-limit MB          largest write-ahead log of --state (default 64)
  --open-games N          open games a player may host (default 30)
  --game-rate N           new games a player may make a minute (default 30)
  --send-buffer-cap KB    unsent bytes of a socket or push stream before it is cut off (default 1024)
  --sockets-per-player N  realtime sockets of one player (default 8)
  --streams-per-player N  push streams of one player (default 4)
  --player-event-rate N   realtime events a player may send per second over all sockets (default 100;
                          bursts of 12 x N)
  --connections-per-address N   realtime sockets, and push streams, of one address (default 256;
                          0: no cap, as behind a proxy that caps them itself)
  --behind-proxy          take the client's address from X-Forwarded-For on connections from loopback
                          (the cluster's HAProxy adds it)
  --log-requests          print one line per request (paths without tokens or query strings)
  --help                  this text`;

function parseInteger(name, text, lo, hi) {
  if (!/^[0-9]+$/.test(text)) throw new Error(`${name} must be a whole number`);
  const n = Number(text);
  if (n < lo || n > hi) throw new Error(`${name} must be between ${lo} and ${hi}`);
  return n;
}

function parseNumber(name, text, lo, hi) {
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n) || n < lo || n > hi) throw new Error(`${name} must be a number from ${lo} to ${hi}`);
  return n;
}

function checkUrl(name, text, scheme) {
  let url;
  try {
    url = new URL(text);
  } catch {
    url = null;
  }
  if (!url || !scheme.test(text)) throw new Error(`${name} must be a URL of the form ${scheme.source.replace(/\\/g, '').replace(/[\^()?]/g, '')}...`);
  return text;
}

function parseArgs(argv, env = {}) {
  const out = {};
  if (env.BRENVIA_PASSWORDS_FILE !== undefined && env.BRENVIA_PASSWORDS_FILE !== '') out.passwordsFile = env.BRENVIA_PASSWORDS_FILE;
  if (env.BRENVIA_NONCE_SEED !== undefined && env.BRENVIA_NONCE_SEED !== '') {
    out.nonceSeed = parseInteger('BRENVIA_NONCE_SEED', env.BRENVIA_NONCE_SEED, 0, 0xffffffff);
  }
  if (env.DATABASE_URL) out.databaseUrl = checkUrl('DATABASE_URL', env.DATABASE_URL, /^postgres(ql)?:\/\//);
  if (env.REDIS_URL) out.redisUrl = checkUrl('REDIS_URL', env.REDIS_URL, /^rediss?:\/\//);
  const args = argv.slice();
  const value = (flag) => {
    if (args.length === 0) throw new Error(`${flag} needs a value`);
    return args.shift();
  };
  while (args.length > 0) {
    const flag = args.shift();
    switch (flag) {
      case '--host': {
        const host = value(flag);
        if (!/^[0-9A-Za-z.:-]{1,253}$/.test(host)) throw new Error('--host must be an address');
        out.host = host;
        break;
      }
      case '--port':
        out.port = parseInteger(flag, value(flag), 0, 65535);
        break;
      case '--push-port':
        out.pushPort = parseInteger(flag, value(flag), 0, 65535);
        break;
      case '--state':
        out.statePath = value(flag);
        break;
      case '--database':
        out.databaseUrl = checkUrl(flag, value(flag), /^postgres(ql)?:\/\//);
        break;
      case '--redis':
        out.redisUrl = checkUrl(flag, value(flag), /^rediss?:\/\//);
        break;
      case '--seed':
        out.seed = parseInteger(flag, value(flag), 0, 0xffffffff);
        break;
      case '--nonce-seed':
        out.nonceSeed = parseInteger(flag, value(flag), 0, 0xffffffff);
        break;
      case '--nonce-check': {
        const v = value(flag);
        if (v !== 'on' && v !== 'off') throw new Error('--nonce-check must be on or off');
        out.nonceCheck = v === 'on';
        break;
      }
      case '--message-format': {
        const v = value(flag);
        if (v !== 'object' && v !== 'string') throw new Error('--message-format must be object or string');
        out.messageFormat = v;
        break;
      }
      case '--bot-delay-scale':
        out.botDelayScale = parseNumber(flag, value(flag), 0, 100);
        break;
      case '--round-grace':
        out.roundTimeoutMs = Math.round((10 + parseNumber(flag, value(flag), 0, 600)) * 1000);
        break;
      case '--save-timeout':
        out.saveTimeoutMs = Math.round(parseNumber(flag, value(flag), 0, 3600) * 1000);
        break;
      case '--departure-timeout':
        out.departureMs = Math.round(parseNumber(flag, value(flag), 0, 3600) * 1000);
        break;
      case '--match-bot-after':
        out.matchBotAfterMs = Math.round(parseNumber(flag, value(flag), 0, 3600) * 1000);
        break;
      case '--match-poll':
        out.matchPollMs = Math.round(parseNumber(flag, value(flag), 0.1, 14) * 1000);
        break;
      case '--graph-page-size':
        out.graphPageSize = parseInteger(flag, value(flag), 1, 5000);
        break;
      case '--token-lifetime':
        out.tokenLifetimeMs = parseInteger(flag, value(flag), 1, 365 * 86400) * 1000;
        break;
      case '--outbox-cap':
        out.outboxCap = parseInteger(flag, value(flag), 1, 100000);
        break;
      case '--socket-rate': {
        const rate = parseInteger(flag, value(flag), 1, 100000);
        out.socketEventRate = rate;
        out.socketEventBurst = 12 * rate;
        break;
      }
      case '--public-url': {
        const v = value(flag);
        if (!/^https?:\/\/[^\s/?#]+$/.test(v.replace(/\/+$/, ''))) throw new Error('--public-url must be http://host:port');
        out.publicUrl = v;
        break;
      }
      case '--passwords':
        out.passwordsFile = value(flag);
        break;
      case '--password-cost': {
        const n = parseInteger(flag, value(flag), 2, 1 << 20);
        if ((n & (n - 1)) !== 0) throw new Error(`${flag} must be a power of two`);
        out.passwordCost = n;
        break;
      }
      case '--login-failures': {
        const n = parseInteger(flag, value(flag), 1, 100000);
        out.loginFailuresPerPlayer = n;
        out.loginFailuresPerAddress = 5 * n;
        break;
      }
      case '--login-window':
        out.loginWindowMs = parseInteger(flag, value(flag), 1, 86400) * 1000;
        break;
      case '--nonce-failures':
        out.nonceFailuresPerPlayer = parseInteger(flag, value(flag), 1, 100000);
        break;
      case '--open-dev-login':
        out.openDevLogin = true;
        break;
      case '--wal-limit':
        out.walLimitBytes = parseInteger(flag, value(flag), 1, 1 << 20) * 1024 * 1024;
        break;
      case '--open-games':
        out.openGamesPerPlayer = parseInteger(flag, value(flag), 1, 100000);
        break;
      case '--game-rate':
        out.newGamesPerMinute = parseInteger(flag, value(flag), 1, 100000);
        break;
      case '--send-buffer-cap':
        out.sendBufferCap = parseInteger(flag, value(flag), 16, 1 << 20) * 1024;
        break;
      case '--sockets-per-player':
        out.socketsPerPlayer = parseInteger(flag, value(flag), 1, 10000);
        break;
      case '--streams-per-player':
        out.streamsPerPlayer = parseInteger(flag, value(flag), 1, 10000);
        break;
      case '--player-event-rate': {
        const rate = parseInteger(flag, value(flag), 1, 100000);
        out.playerEventRate = rate;
        out.playerEventBurst = 12 * rate;
        break;
      }
      case '--connections-per-address': {
        const n = parseInteger(flag, value(flag), 0, 1000000);
        out.socketsPerAddress = n;
        out.streamsPerAddress = n;
        break;
      }
      case '--behind-proxy':
        out.behindProxy = true;
        break;
      case '--log-requests':
        out.logRequests = true;
        break;
      case '--help':
        out.help = true;
        break;
      default:
        throw new Error(`unknown option ${flag}`);
    }
  }
  if (out.openDevLogin && !isLoopback(out.host === undefined ? DEFAULTS.host : out.host)) {
    throw new Error('--open-dev-login needs a loopback --host (127.0.0.1, ::1 or localhost)');
  }
  return out;
}

// Where server.js keeps the password seed file unless told otherwise: the user's data folder,
// where the desktop program's development login looks for it too.
function defaultPasswordsFile(env = process.env) {
  const os = require('node:os');
  const path = require('node:path');
  const data = env.XDG_DATA_HOME ? env.XDG_DATA_HOME : path.join(env.HOME || os.homedir(), '.local', 'share');
  return path.join(data, 'brenvia', 'dev-passwords.json');
}

// A URL fit for a log line: its password, in the user part or as a parameter, masked.
function maskedUrl(text) {
  return text.replace(/\/\/([^:@/]*):[^@/]*@/, '//$1:***@').replace(/([?&]password=)[^&]*/gi, '$1***');
}

function isLoopback(host) {
  return host === 'localhost' || host === '::1' || /^127\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}$/.test(host);
}

module.exports = { DEFAULTS, USAGE, parseArgs, isLoopback, maskedUrl, defaultPasswordsFile };
