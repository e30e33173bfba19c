'use strict';
// The services a cluster of server processes stands on, each started on a loopback port of its
// own with its state in a folder: PostgreSQL (a fresh initdb; run as the "postgres" user when
// started by root, as the server refuses to run as root), redis-server and HAProxy. Each start
// waits until its service answers and returns { url or port, stop(), ... }.
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');

const POSTGRES_BIN = ['/usr/lib/postgresql/17/bin', '/usr/lib/postgresql/16/bin', '/usr/lib/postgresql/15/bin'].find((d) => fs.existsSync(d)) || '';

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A listening socket on 127.0.0.1 (a free port for 0), held from now on, so that no other
// process takes its port before the child it is handed to (startHaproxy).
function listening(port = 0) {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen({ port, host: '127.0.0.1', backlog: 4096 }, () => resolve(s));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(what, check, { timeoutMs = 20000, intervalMs = 50 } = {}) {
  const until = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < until) {
    try {
      if (await check()) return;
    } catch (err) {
      last = err;
    }
    await sleep(intervalMs);
  }
  throw new Error(`${what} did not come up${last ? `: ${last.message}` : ''}`);
}

function canConnect(port) {
  return new Promise((resolve) => {
    const s = net.connect({ port, host: '127.0.0.1' }, () => {
      s.destroy();
      resolve(true);
    });
    s.once('error', () => resolve(false));
  });
}

const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;

// A command as the postgres user when we are root.
function pgCommand(bin, args) {
  const exe = path.join(POSTGRES_BIN, bin);
  return asRoot ? ['runuser', ['-u', 'postgres', '--', exe, ...args]] : [exe, args];
}

function pgRun(bin, args) {
  const [cmd, argv] = pgCommand(bin, args);
  try {
    return execFileSync(cmd, argv, { stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (err) {
    const said = err.stderr ? err.stderr.toString().trim() : '';
    throw new Error(`${bin} failed${said ? `: ${said}` : ` (${err.message})`}`);
  }
}

function childExit(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', () => resolve());
  });
}

// PostgreSQL in dir/postgres. fast: no fsync (tests; an OS crash may lose the data).
async function startPostgres({ dir, port = null, fast = false, log = () => {} }) {
  if (!POSTGRES_BIN) throw new Error('PostgreSQL is not installed (scripts/install-deps.sh installs it)');
  const data = path.join(dir, 'postgres');
  fs.mkdirSync(data, { recursive: true, mode: 0o700 });
  if (asRoot) execFileSync('chown', ['-R', 'postgres:postgres', dir]);
  if (!fs.existsSync(path.join(data, 'PG_VERSION'))) {
    pgRun('initdb', ['-D', data, '-U', 'postgres', '--auth=trust', '--no-locale', '-E', 'UTF8', '--no-sync']);
  }
  const pgPort = port || (await freePort());
  const settings = [
    '-c', 'listen_addresses=127.0.0.1', '-c', `port=${pgPort}`, '-c', `unix_socket_directories=${data}`,
    '-c', 'max_connections=200', '-c', 'shared_buffers=64MB',
    // A commit is acknowledged before its log reaches the disk (as SQLite's synchronous=NORMAL):
    // a server process killed loses nothing; an OS crash may lose the last ones.
    '-c', 'synchronous_commit=off',
    ...(fast ? ['-c', 'fsync=off', '-c', 'full_page_writes=off'] : []),
  ];
  let child = null;
  const start = async () => {
    const [cmd, argv] = pgCommand('postgres', ['-D', data, ...settings]);
    child = spawn(cmd, argv, { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (d) => {
      errors = (errors + d).slice(-4000);
    });
    const url = `postgres://postgres@127.0.0.1:${pgPort}/postgres`;
    await waitFor('PostgreSQL', async () => {
      if (child.exitCode !== null) throw new Error(errors.trim().split('\n').pop());
      pgRun('pg_isready', ['-q', '-h', '127.0.0.1', '-p', String(pgPort)]);
      return true;
    });
    log(`postgres on 127.0.0.1:${pgPort}`);
    return url;
  };
  const url = await start();
  const stop = async () => {
    if (!child || child.exitCode !== null) return;
    // The fast shutdown: clients cut off, everything committed written. (runuser does not pass
    // signals on, so pg_ctl stops the server.)
    try {
      pgRun('pg_ctl', ['stop', '-D', data, '-m', 'fast', '-w', '-t', '30']);
    } catch {
      child.kill('SIGKILL');
    }
    await childExit(child);
  };
  return { url, port: pgPort, stop, restart: async () => (await stop(), start()), pid: () => child && child.pid };
}

async function startRedis({ dir, port = null, log = () => {} }) {
  const redisPort = port || (await freePort());
  const folder = path.join(dir, 'redis');
  fs.mkdirSync(folder, { recursive: true });
  let child = null;
  const start = async () => {
    child = spawn('redis-server', ['--port', String(redisPort), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no', '--dir', folder, '--protected-mode', 'yes'], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    child.once('error', () => {});
    await waitFor('redis-server', async () => {
      if (child.exitCode !== null) throw new Error('redis-server exited (is it installed? scripts/install-deps.sh)');
      return canConnect(redisPort);
    });
    log(`redis on 127.0.0.1:${redisPort}`);
  };
  await start();
  const stop = async () => {
    if (!child || child.exitCode !== null) return;
    child.kill('SIGTERM');
    await childExit(child);
  };
  return { url: `redis://127.0.0.1:${redisPort}`, port: redisPort, stop, restart: async () => (await stop(), start()), pid: () => child && child.pid };
}

// HAProxy in front of the servers [{ port, pushPort }]: one port for the game (REST and
// WebSocket), one for push streams. front and pushFront: their sockets (listening()), which
// HAProxy inherits as descriptors 3 and 4 (a port picked and let go before HAProxy binds it
// could be taken meanwhile, and the wait below would then ask whoever took it); this process
// lets its own go once HAProxy has them.
async function startHaproxy({ dir, servers, front, pushFront, connectionsPerAddress = 256, log = () => {} }) {
  const template = fs.readFileSync(path.join(__dirname, 'haproxy.cfg'), 'utf8');
  const mainPort = front.address().port;
  const pushPort = pushFront.address().port;
  const line = (name, p) => `    server ${name} 127.0.0.1:${p} check`;
  // As many connections as the descriptor limit allows (each takes two: client and server).
  const limit = Number(execFileSync('sh', ['-c', 'ulimit -n']).toString().trim()) || 1024;
  const maxconn = Math.max(256, Math.min(100000, Math.floor((limit - 200) / 2)));
  const cfg = template
    .replace('@MAXCONN@', String(maxconn))
    .replaceAll('@PER_SOURCE@', String(connectionsPerAddress > 0 ? connectionsPerAddress : maxconn))
    .replace('@GAME_SERVERS@', servers.map((s, i) => line(`game${i + 1}`, s.port)).join('\n'))
    .replace('@GAME_KEYED_RULES@', servers.map((s, i) => `    use-server game${i + 1} if { var(txn.game),mod(${servers.length}) -m int ${i} }`).join('\n'))
    .replace('@GAME_KEYED_SERVERS@', servers.map((s, i) => `    server game${i + 1} 127.0.0.1:${s.port} track game/game${i + 1}`).join('\n'))
    .replace('@PUSH_SERVERS@', servers.map((s, i) => line(`push${i + 1}`, s.pushPort)).join('\n'));
  const file = path.join(dir, 'haproxy.cfg');
  fs.writeFileSync(file, cfg);
  const child = spawn('haproxy', ['-f', file, '-db'], { stdio: ['ignore', 'ignore', 'pipe', front._handle.fd, pushFront._handle.fd] });
  front.close();
  pushFront.close();
  let errors = '';
  child.stderr.on('data', (d) => {
    errors = (errors + d).slice(-4000);
  });
  child.once('error', () => {});
  await waitFor('HAProxy', async () => {
    if (child.exitCode !== null) throw new Error(`haproxy exited: ${errors.trim()}`);
    const res = await fetch(`http://127.0.0.1:${mainPort}/health`);
    return res.status === 200;
  });
  log(`haproxy on 127.0.0.1:${mainPort} (push :${pushPort})`);
  return {
    port: mainPort,
    pushPort,
    pid: () => child.pid,
    stop: async () => {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await childExit(child);
    },
  };
}

module.exports = { listening, waitFor, sleep, startPostgres, startRedis, startHaproxy };
