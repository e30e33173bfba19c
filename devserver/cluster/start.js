'use strict';
// Starts the development server as a cluster on this machine, on loopback ports it picks:
// redis-server, PostgreSQL (a fresh initdb in the state folder), N server processes and HAProxy
// in front of them; waits until each is ready, prints the address, and stops all of them on
// exit, on Ctrl-C and on SIGTERM.
//   npm run cluster -- --workers N [--state DIR] [--port P] [--push-port Q] [-- server options]
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { listening, waitFor, startPostgres, startRedis, startHaproxy } = require('./services');

const USAGE = 'usage: npm run cluster -- [--workers N] [--state DIR] [--port P] [--push-port Q] [-- server options]';

function parse(argv) {
  const out = { workers: 2, state: null, port: null, pushPort: null, serverArgs: [] };
  const args = argv.slice();
  while (args.length > 0) {
    const flag = args.shift();
    const value = () => {
      if (args.length === 0) throw new Error(`${flag} needs a value`);
      return args.shift();
    };
    const port = (text) => {
      if (!/^[0-9]{1,5}$/.test(text) || Number(text) < 1 || Number(text) > 65535) throw new Error(`${flag} must be a port`);
      return Number(text);
    };
    if (flag === '--workers') {
      const n = value();
      if (!/^[0-9]{1,2}$/.test(n) || Number(n) < 1 || Number(n) > 64) throw new Error('--workers must be 1 to 64');
      out.workers = Number(n);
    } else if (flag === '--state') {
      out.state = path.resolve(value());
    } else if (flag === '--port') {
      out.port = port(value());
    } else if (flag === '--push-port') {
      out.pushPort = port(value());
    } else if (flag === '--') {
      out.serverArgs = args.splice(0);
    } else if (flag === '--help') {
      out.help = true;
    } else {
      throw new Error(`unknown option ${flag}`);
    }
  }
  return out;
}

// One server process; resolves with { child, port, pushPort } once it printed its ready line.
// Its ports are the free ones it binds (a port picked here and let go could be taken before the
// process binds it), as its start line in the log names them.
async function startServer({ index, databaseUrl, redisUrl, publicUrl, serverArgs, nodeArgs, logDir, log }) {
  const logFile = path.join(logDir, `server${index}.log`);
  const out = fs.openSync(logFile, 'a');
  // A log kept from an earlier run: only what this process writes counts.
  const from = fs.fstatSync(out).size;
  const args = [...nodeArgs, path.join(__dirname, '..', 'server.js'), '--port', '0', '--push-port', '0',
    '--database', databaseUrl, '--redis', redisUrl, '--public-url', publicUrl, '--connections-per-address', '0', '--behind-proxy', ...serverArgs];
  const child = spawn(process.execPath, args, { stdio: ['ignore', out, out] });
  fs.closeSync(out);
  const written = () => fs.readFileSync(logFile).subarray(from).toString('utf8');
  let port = 0;
  let pushPort = 0;
  await waitFor(`server process ${index} (log ${logFile})`, async () => {
    if (child.exitCode !== null) throw new Error(written().trim().split('\n').pop());
    const text = written();
    if (!/devserver ready/.test(text)) return false;
    const ports = /^devserver process \d+: .*, port (\d+), push port (\d+)$/m.exec(text);
    if (!ports) throw new Error('its start line names no ports');
    port = Number(ports[1]);
    pushPort = Number(ports[2]);
    return true;
  });
  log(`server ${index}: 127.0.0.1:${port} (push :${pushPort}), log ${logFile}`);
  return { index, child, port, pushPort, logFile };
}

// Starts every part; returns { base, push, servers, redis, postgres, haproxy, stop() }.
// connectionsPerAddress: HAProxy's cap of connections from one address (the server processes
// see HAProxy's address only and keep no cap of their own); 0: none. nodeArgs: options of node
// itself for each server process (--cpu-prof).
async function startCluster({ workers = 2, state = null, port = null, pushPort = null, serverArgs = [], nodeArgs = [], fast = false, connectionsPerAddress = 256, log = () => {} } = {}) {
  const dir = state || fs.mkdtempSync(path.join(os.tmpdir(), 'brenvia-cluster-'));
  fs.mkdirSync(dir, { recursive: true });
  // PostgreSQL runs as its own user when we are root: it must reach its folder below this one.
  fs.chmodSync(dir, 0o711);
  const parts = { servers: [], redis: null, postgres: null, haproxy: null };
  let stopped = false;
  const stop = async () => {
    if (stopped) return;
    stopped = true;
    if (parts.haproxy) await parts.haproxy.stop();
    await Promise.all(
      parts.servers.map(
        (s) =>
          new Promise((resolve) => {
            if (s.child.exitCode !== null || s.child.signalCode !== null) return resolve();
            s.child.once('exit', resolve);
            s.child.kill('SIGTERM');
          }),
      ),
    );
    if (parts.redis) await parts.redis.stop();
    if (parts.postgres) await parts.postgres.stop();
    if (!state) fs.rmSync(dir, { recursive: true, force: true });
  };
  // HAProxy's sockets, held by this process until HAProxy has them.
  const fronts = [];
  try {
    parts.postgres = await startPostgres({ dir, fast, log });
    parts.redis = await startRedis({ dir, log });
    const front = await listening(port || 0);
    fronts.push(front);
    const pushFront = await listening(pushPort || 0);
    fronts.push(pushFront);
    const publicUrl = `http://127.0.0.1:${front.address().port}`;
    const logDir = path.join(dir, 'logs');
    fs.mkdirSync(logDir, { recursive: true });
    // The first process migrates the database; the others start beside each other.
    const first = await startServer({ index: 1, databaseUrl: parts.postgres.url, redisUrl: parts.redis.url, publicUrl, serverArgs, nodeArgs, logDir, log });
    parts.servers.push(first);
    const rest = await Promise.all(
      Array.from({ length: workers - 1 }, (_, i) =>
        startServer({ index: i + 2, databaseUrl: parts.postgres.url, redisUrl: parts.redis.url, publicUrl, serverArgs, nodeArgs, logDir, log }),
      ),
    );
    parts.servers.push(...rest);
    parts.haproxy = await startHaproxy({ dir, servers: parts.servers, front, pushFront, connectionsPerAddress, log });
  } catch (err) {
    for (const s of fronts) if (s.listening) s.close();
    await stop();
    throw err;
  }
  return {
    dir,
    base: `http://127.0.0.1:${parts.haproxy.port}`,
    push: `http://127.0.0.1:${parts.haproxy.pushPort}`,
    ...parts,
    stop,
  };
}

async function main() {
  let settings;
  try {
    settings = parse(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  if (settings.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  const log = (line) => process.stderr.write(`cluster: ${line}\n`);
  const cluster = await startCluster({ ...settings, log });
  let stopping = false;
  const stop = async (code) => {
    if (stopping) return;
    stopping = true;
    await cluster.stop();
    process.exit(code);
  };
  process.on('SIGINT', () => stop(130));
  process.on('SIGTERM', () => stop(0));
  process.stdout.write(
    `brenvia cluster ready: game ${cluster.base} (REST, realtime, content, graph ${cluster.base}/graph), push ${cluster.push}; ` +
      `${cluster.servers.length} server processes, redis ${cluster.redis.url}, postgres 127.0.0.1:${cluster.postgres.port}, state ${cluster.dir}\n`,
  );
  // A server process that dies is reported; the others and HAProxy go on without it.
  for (const s of cluster.servers) s.child.once('exit', (code, signal) => !stopping && log(`server ${s.index} exited (${signal || code}); see ${s.logFile}`));
}

if (require.main === module) {
  main().catch((err) => {
    process.stderr.write(`cluster: ${err.message}\n`);
    process.exit(1);
  });
}

module.exports = { startCluster };
