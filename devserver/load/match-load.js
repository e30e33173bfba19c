'use strict';
// Live matches under load: one server process (its state in a database file), `--matches`
// (500) pairs of simulated players playing live matches one after the other for `--seconds`
// (60), then finishing the match they are in. A player finds its opponent through matchmaking,
// joins the game's channel with its login token (the game's id in its URL's query, as the game's
// client sends it), plays six rounds (a think of 0.2-0.8 s, the
// answer relayed as "sync_jawaban" and reported over REST, each emit acknowledged and numbered
// as the game's client does) and saves. The clients run in `--workers` (4) processes.
//
// Prints the relay latency of "sync_jawaban" (emit to the opponent's receipt) and the answer
// report's round trip, p50 and p99; the server's peak RSS and its CPU time (in a cluster, each
// process's too, and that of PostgreSQL with its backends, HAProxy and redis-server); the
// clients' CPU time; the client errors by kind; and fails when an answer is lost or duplicated
// on the channel, or the database does not hold every reported answer of every finished match.
// Prints too how many matches were in play (both channels joined, not yet saved) each second
// once every player had started, and the wait from a player's search to its channel's connect;
// fails when the mean in play falls below three quarters of `--matches` (players waiting at the
// door to connect). Stops by itself (a watchdog ends it after the run plus 90 s).
//
// With --cluster N the server is the cluster of devserver/cluster (PostgreSQL, redis-server, N
// server processes behind HAProxy); the figures of the server are then summed over its N
// processes.
//
// --server-cpu C pins the server process (without --cluster) to core C and the clients to the
// other cores the run may use (taskset -c); --profile 1 writes the server's CPU profile (node
// --cpu-prof) into the current folder (in a cluster, one for each process).
//
//   node devserver/load/match-load.js [--matches N] [--seconds S] [--workers W] [--cluster N]
//     [--server-cpu C] [--profile 1]
const { execFileSync, fork } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const WORKER = process.argv[2] === '--worker';

function parse(argv) {
  const out = { matches: 500, seconds: 60, workers: 4, cluster: 0, 'server-cpu': -1, profile: 0 };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    const value = Number(argv[i + 1]);
    if (!(key in out) || !Number.isInteger(value) || value < (key === 'cluster' || key === 'profile' ? 0 : key === 'server-cpu' ? -1 : 1)) throw new Error(`bad option ${argv[i]} ${argv[i + 1]}`);
    out[key] = value;
  }
  return out;
}

const epoch = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- a worker: simulated players ------------------------------------------------------------

async function runWorker() {
  // The job may come before the modules below have loaded.
  const jobArrived = new Promise((resolve) => process.once('message', resolve));
  const xxhash = require('xxhash-wasm');
  const { io } = require('socket.io-client');
  const { decompressJson } = require('../lib/payload');
  const { h32 } = await xxhash();
  const SEED = 2463534242;

  const job = await jobArrived;
  const { base, players, subtopics, until } = job;
  const sent = []; // [gameId, side, round, epoch]
  const received = []; // [gameId, fromSide, index, epoch]
  const reports = []; // [gameId, side, round, answerId]
  const spans = []; // [gameId, side, joined, ended]: the side's channel joined until its match ended
  const waits = []; // [search to channel connected, channel opened to connected] of each match, ms
  const rtts = [];
  const errors = [];
  let matches = 0;

  // The process's connections are kept and taken in turn, so that none idles until the server
  // closes it: a run then opens few new connections (which the loopback may take long to accept
  // under load).
  const agent = new http.Agent({ keepAlive: true, scheduling: 'fifo' });
  function request(urlPath, payload) {
    return new Promise((resolve, reject) => {
      const req = http.request(`${base}${urlPath}`, { method: 'POST', agent, headers: { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(payload) } }, (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode, text }));
        res.on('error', reject);
      });
      req.on('error', reject);
      req.end(payload);
    });
  }

  async function post(p, urlPath) {
    const res = await request(urlPath, JSON.stringify({ nonce: String(h32(p.source, SEED) >>> 0) }));
    const body = JSON.parse(res.text);
    if (typeof body.nonce === 'string') p.source = body.nonce;
    if (res.status !== 200) throw new Error(`${urlPath.replace(/\/player\/.*/, '')}: ${res.status} ${JSON.stringify(body)}`);
    return body;
  }

  async function findGame(p) {
    const topic = subtopics[Math.floor(Math.random() * subtopics.length)].replace(/ /g, '_');
    for (;;) {
      const r = await post(p, `/api/matchmaking/topic/${encodeURIComponent(topic)}/player/${p.id}/name/Pemain/search`);
      if (r.status === 'found') return r;
      // Past the end nobody new comes: the search ends.
      if (Date.now() > until) {
        await post(p, `/api/matchmaking/player/${p.id}/cancel`);
        return null;
      }
    }
  }

  async function playMatch(p) {
    const searched = epoch();
    const game = await findGame(p);
    if (!game) return;
    const { gameId, side } = game;
    const other = side === 'a' ? 'b' : 'a';
    const opened = epoch();
    let joined = null;
    // As the game's client: the game's id in the channel's query too (the proxy routes on it).
    const socket = io(`${base}/${gameId}?game=${gameId}`, {
      transports: ['websocket'],
      forceNew: true,
      auth: { userId: p.id, token: p.token, channel: `${p.id}-${gameId}` },
    });
    const inbox = new Map(); // action -> messages
    const waiters = [];
    let seq = 0;
    let relayed = 0;
    socket.on('message', (m) => {
      const msg = typeof m === 'string' ? JSON.parse(m) : m;
      if (msg.action === 'sync_jawaban') received.push([gameId, other, relayed++, epoch()]);
      if (!inbox.has(msg.action)) inbox.set(msg.action, []);
      inbox.get(msg.action).push(msg);
      emit('confirmAck', { action: msg.action }).catch(() => {});
      for (const w of waiters.splice(0)) w();
    });
    function emit(event, arg) {
      seq += 1;
      return socket.timeout(15000).emitWithAck(event, arg, seq);
    }
    async function nth(action, count) {
      const deadline = Date.now() + 30000;
      while ((inbox.get(action) || []).length < count) {
        if (Date.now() > deadline) throw new Error(`game ${gameId} side ${side}: no "${action}" #${count}`);
        await new Promise((r) => {
          waiters.push(r);
          setTimeout(r, 500);
        });
      }
      return inbox.get(action)[count - 1];
    }
    try {
      await new Promise((resolve, reject) => {
        socket.once('connect', resolve);
        socket.once('connect_error', reject);
      });
      const connected = epoch();
      waits.push([connected - searched, connected - opened]);
      const ids = { userId: p.id, side, gameId };
      await emit('joinGame', ids);
      joined = epoch();
      await nth('confirm_start_game', 1);
      await emit('confirmStartGame', ids);
      const soal = decompressJson((await nth('load_game_data', 1)).soal);
      await emit('startGame', ids);
      await nth('start_game', 1);
      for (let r = 0; r < 6; r++) {
        await emit('startSyncTime', { side, gameId });
        const think = 200 + Math.random() * 600;
        await sleep(think);
        const answer = soal[r].answers[Math.floor(Math.random() * soal[r].answers.length)];
        sent.push([gameId, side, r, epoch()]);
        await emit('message', { action: 'sync_jawaban', jawaban: answer.text, time: think / 1000, isHost: side === 'a' });
        const t0 = performance.now();
        await post(p, `/api/realtime/true/game/${gameId}/player/${p.id}/side/${side}/indexsoal/${r}/jawaban/${answer._id}`);
        rtts.push(performance.now() - t0);
        reports.push([gameId, side, r, answer._id]);
        await nth('continue_game', r + 1);
      }
      await post(p, `/api/rt/game/${gameId}/player/${p.id}/side/${side}/save`);
      await nth('game_saved', 1);
      matches += 1;
    } finally {
      if (joined !== null) spans.push([gameId, side, joined, epoch()]);
      socket.close();
    }
  }

  await Promise.all(
    players.map(async (p) => {
      p.source = p.nonce;
      await sleep(Math.random() * 2000);
      while (Date.now() < until) {
        try {
          await playMatch(p);
        } catch (err) {
          errors.push(`${p.id}: ${err.message}`);
          await sleep(500);
        }
      }
    }),
  );
  const { user, system } = process.cpuUsage();
  process.send({ sent, received, reports, spans, waits, rtts, errors, matches, cpu: (user + system) / 1e6 });
}

// ---- the parent: server, workers, figures ----------------------------------------------------

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// Matches in play (both sides' channels joined, the match not yet ended for either), counted at
// each second from `from` to `to` (epoch ms): their mean and least.
function inPlay(spans, from, to) {
  const sides = new Map();
  for (const [g, s, joined, ended] of spans) {
    if (!sides.has(g)) sides.set(g, {});
    sides.get(g)[s] = [joined, ended];
  }
  const both = [];
  for (const { a, b } of sides.values()) if (a && b) both.push([Math.max(a[0], b[0]), Math.min(a[1], b[1])]);
  const counts = [];
  for (let t = from; t <= to; t += 1000) counts.push(both.filter(([x, y]) => x <= t && t < y).length);
  return { mean: counts.reduce((n, c) => n + c, 0) / counts.length, min: Math.min(...counts) };
}

// CPU seconds (user + system) and the resident and peak sizes of a process, from /proc.
function sample(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const ticks = Number(fields[11]) + Number(fields[12]);
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number((new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status) || [0, 0])[1]);
  return { cpu: ticks / 100, rss: kb('VmRSS') * 1024, peak: kb('VmHWM') * 1024 };
}

// CPU seconds of each root process and all its descendants (PostgreSQL's backends), by pid:
// root -> Map(pid -> seconds), from one look at /proc.
function treeCpu(roots) {
  const parent = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(name), Number(fields[1]));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  const out = new Map(roots.map((root) => [root, new Map()]));
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1 && parent.has(p); p = parent.get(p)) {
      if (out.has(p)) {
        out.get(p).set(pid, t / 100);
        break;
      }
    }
  }
  return out;
}

// The cores this process may run on (as taskset gave them), from /proc.
function allowedCpus() {
  const line = /^Cpus_allowed_list:\s*(\S+)/m.exec(fs.readFileSync('/proc/self/status', 'utf8'));
  if (!line) return Array.from({ length: os.availableParallelism() }, (_, i) => i);
  return line[1].split(',').flatMap((part) => {
    const [from, to = from] = part.split('-').map(Number);
    return Array.from({ length: to - from + 1 }, (_, i) => from + i);
  });
}

// Every process the run started, ended with it whatever happens.
const children = [];

async function main() {
  const opts = parse(process.argv.slice(2));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brenvia-load-'));
  // PostgreSQL runs as its own user, who must reach its folder below this one.
  fs.chmodSync(dir, 0o711);
  const statePath = path.join(dir, 'state.sqlite');
  // Every load player connects from 127.0.0.1: no cap per address.
  const settings = { statePath, matchBotAfterMs: 3600 * 1000, logRequests: false, socketsPerAddress: 0, streamsPerAddress: 0 };
  let cluster = null;
  if (opts.cluster > 0) {
    const { startCluster } = require('../cluster/start');
    cluster = await startCluster({
      workers: opts.cluster,
      state: path.join(dir, 'cluster'),
      connectionsPerAddress: 0,
      serverArgs: ['--match-bot-after', '3600'],
      nodeArgs: opts.profile ? ['--cpu-prof', `--cpu-prof-dir=${process.cwd()}`] : [],
      log: (line) => console.error(`cluster: ${line}`),
    });
    delete settings.statePath;
    Object.assign(settings, { databaseUrl: cluster.postgres.url, redisUrl: cluster.redis.url });
  }
  // The players are registered through a server process of their own (in a cluster, one beside
  // those behind HAProxy, on the same database).
  const server = fork(path.join(__dirname, 'load-server.js'), [String(2 * opts.matches), JSON.stringify(settings)], {
    stdio: ['ignore', 'inherit', 'inherit', 'ipc'],
    execArgv: opts.profile ? ['--cpu-prof', `--cpu-prof-dir=${process.cwd()}`] : [],
  });
  children.push(server);
  // The server's threads on one core, the clients on the others this run was given.
  let clientCores = allowedCpus().length;
  if (opts['server-cpu'] >= 0) {
    const cpu = opts['server-cpu'];
    const others = allowedCpus().filter((i) => i !== cpu);
    clientCores = others.length || 1;
    execFileSync('taskset', ['-a', '-pc', String(cpu), String(server.pid)], { stdio: 'ignore' });
    if (others.length > 0) execFileSync('taskset', ['-a', '-pc', others.join(','), String(process.pid)], { stdio: 'ignore' });
  }
  const ready = await new Promise((resolve, reject) => {
    server.once('message', resolve);
    server.once('exit', (code) => reject(new Error(`load server exited ${code}`)));
  });
  const watchdog = setTimeout(() => {
    console.error('load run did not end in time');
    for (const child of children) child.kill('SIGKILL');
    process.exit(2);
  }, (opts.seconds + 90) * 1000);
  watchdog.unref();

  const base = cluster ? cluster.base : ready.base;
  const measured = cluster ? cluster.servers.map((x) => x.child.pid) : [server.pid];
  const sampleAll = () => {
    const all = measured.map(sample);
    return { each: all.map((x) => x.cpu), cpu: all.reduce((n, x) => n + x.cpu, 0), rss: all.reduce((n, x) => n + x.rss, 0), peak: all.reduce((n, x) => n + x.peak, 0) };
  };
  // The cluster's services (PostgreSQL with its backends, HAProxy, redis-server): CPU seconds by
  // pid, as first and as last seen (a process that came later counts from 0), every second.
  const services = cluster ? { postgres: cluster.postgres.pid(), haproxy: cluster.haproxy.pid(), redis: cluster.redis.pid() } : {};
  const sampleServices = () => {
    const trees = treeCpu(Object.values(services));
    return Object.fromEntries(Object.entries(services).map(([name, pid]) => [name, trees.get(pid)]));
  };
  const serviceFirst = sampleServices();
  let serviceLast = serviceFirst;
  const serviceSampler = setInterval(() => {
    serviceLast = sampleServices();
  }, 1000);
  const started = performance.now();
  const until = Date.now() + opts.seconds * 1000;
  const before = sampleAll();
  let last = before;
  const sampler = setInterval(() => {
    last = sampleAll();
  }, 250);
  const workers = [];
  for (let w = 0; w < opts.workers; w++) {
    const mine = ready.players.filter((_, i) => i % opts.workers === w);
    const child = fork(__filename, ['--worker'], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
    children.push(child);
    child.send({ base, players: mine, subtopics: ready.subtopics, until });
    workers.push(new Promise((resolve, reject) => {
      child.once('message', (msg) => {
        child.kill();
        resolve(msg);
      });
      child.once('exit', (code) => reject(new Error(`worker exited ${code}`)));
    }));
  }
  const results = await Promise.all(workers);
  clearInterval(sampler);
  const wall = (performance.now() - started) / 1000;
  const after = sampleAll();
  clearInterval(serviceSampler);
  serviceLast = sampleServices();
  const serviceCpu = Object.keys(services).map((name) => {
    let cpu = 0;
    for (const [p, t] of serviceLast[name]) cpu += t - (serviceFirst[name].get(p) || 0);
    return `${name} ${cpu.toFixed(1)} s (${((100 * cpu) / wall).toFixed(0)}%)`;
  });
  server.send('stop');
  await new Promise((resolve) => server.once('exit', resolve));

  // The channel: every relayed answer reached the opponent exactly once.
  const problems = [];
  const key = (g, s, i) => `${g}|${s}|${i}`;
  const sentAt = new Map();
  const bySide = new Map();
  for (const r of results) {
    for (const [g, s, , t] of r.sent) {
      const k = `${g}|${s}`;
      const i = bySide.get(k) || 0;
      bySide.set(k, i + 1);
      sentAt.set(key(g, s, i), t);
    }
  }
  const latencies = [];
  const receipts = new Map();
  for (const r of results) {
    for (const [g, s, i, t] of r.received) {
      const k = key(g, s, i);
      receipts.set(k, (receipts.get(k) || 0) + 1);
      if (sentAt.has(k)) latencies.push(t - sentAt.get(k));
      else problems.push(`answer ${k} arrived but was never sent`);
    }
  }
  let lost = 0;
  let duplicated = 0;
  for (const k of sentAt.keys()) {
    const n = receipts.get(k) || 0;
    if (n === 0) lost += 1;
    if (n > 1) duplicated += n - 1;
  }

  // How many matches were in play once every player had started (the first search within 2 s),
  // until no new match started: players waiting at the door do not count.
  const reached = inPlay(results.flatMap((r) => r.spans), until - opts.seconds * 1000 + Math.min(5000, opts.seconds * 500), until);
  const searchWaits = results.flatMap((r) => r.waits.map((w) => w[0])).sort((x, y) => x - y);
  const connectWaits = results.flatMap((r) => r.waits.map((w) => w[1])).sort((x, y) => x - y);

  // The database: every reported answer of a finished match is stored, none filled in by the server.
  const { createStore } = require('../lib/store');
  const db = await createStore(cluster ? { databaseUrl: cluster.postgres.url } : { file: statePath });
  const stored = new Map();
  for (const row of await db.all('SELECT game_id, side, round, answer, auto FROM answers')) stored.set(`${row.game_id}|${row.side}|${row.round}`, row);
  const finished = new Set((await db.all("SELECT id FROM games WHERE status = 'finished'")).map((r) => String(r.id)));
  let reported = 0;
  let missing = 0;
  for (const r of results) {
    for (const [g, s, round, answerId] of r.reports) {
      reported += 1;
      const row = stored.get(`${Number(g)}|${s}|${round}`);
      if (!row || row.answer !== answerId || row.auto !== 0) missing += 1;
    }
  }
  const errors = results.flatMap((r) => r.errors);
  const matches = results.reduce((n, r) => n + r.matches, 0) / 2;
  await db.close();
  if (cluster) await cluster.stop();
  fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5 });

  latencies.sort((x, y) => x - y);
  const rtts = results.flatMap((r) => r.rtts).sort((x, y) => x - y);
  const ms = (v) => `${v.toFixed(1)} ms`;
  const mb = (v) => `${(v / 1048576).toFixed(0)} MB`;
  const cpu = after.cpu - before.cpu;
  const where = cluster ? `a cluster of ${opts.cluster} server processes (PostgreSQL, Redis, HAProxy)` : 'one server process (SQLite)';
  console.log(`${opts.matches} concurrent live matches (${2 * opts.matches} players in ${opts.workers} client processes), ${where}, ${opts.seconds} s; all done after ${wall.toFixed(1)} s`);
  console.log(`matches played to the end: ${matches} (${finished.size} finished games in the database)`);
  console.log(`matches in play (both channels joined, not yet saved) from ${Math.min(5, opts.seconds / 2)} s to ${opts.seconds} s: mean ${reached.mean.toFixed(0)} (${((100 * reached.mean) / opts.matches).toFixed(0)}% of ${opts.matches}), least ${reached.min}`);
  console.log(`a player's search to its channel connected: p50 ${ms(percentile(searchWaits, 50))}, p99 ${ms(percentile(searchWaits, 99))}; the channel's connect alone: p50 ${ms(percentile(connectWaits, 50))}, p99 ${ms(percentile(connectWaits, 99))}`);
  console.log(`"sync_jawaban" relay latency: p50 ${ms(percentile(latencies, 50))}, p99 ${ms(percentile(latencies, 99))}, max ${ms(latencies[latencies.length - 1])} (${latencies.length} answers)`);
  console.log(`answer report round trip: p50 ${ms(percentile(rtts, 50))}, p99 ${ms(percentile(rtts, 99))} (${rtts.length} reports)`);
  console.log(`server${cluster ? ' processes together' : ''}: peak RSS ${mb(after.peak)} (at the start ${mb(before.rss)}, at the end ${mb(last.rss)}); CPU ${cpu.toFixed(1)} s in ${wall.toFixed(1)} s (${((100 * cpu) / wall).toFixed(0)}% of one core)`);
  if (cluster) console.log(`each server process: CPU ${after.each.map((c, i) => (c - before.each[i]).toFixed(1)).join(' / ')} s; the services: CPU ${serviceCpu.join(', ')}`);
  const clientCpu = results.reduce((n, r) => n + r.cpu, 0);
  console.log(`clients: CPU ${clientCpu.toFixed(1)} s in ${wall.toFixed(1)} s (${((100 * clientCpu) / wall / clientCores).toFixed(0)}% of the ${clientCores} cores they run on)`);
  console.log(`answers on the channel: ${sentAt.size} sent, ${lost} lost, ${duplicated} duplicated; reported ${reported}, ${missing} not stored as reported`);
  if (errors.length > 0) {
    // The errors by kind (ids and numbers left out), most frequent first.
    const kinds = new Map();
    for (const e of errors) {
      const kind = e.replace(/^[^:]*: /, '').replace(/[0-9]+/g, 'N').replace(/load[N]+/g, 'P');
      kinds.set(kind, (kinds.get(kind) || 0) + 1);
    }
    const top = [...kinds].sort((x, y) => y[1] - x[1]).slice(0, 5);
    problems.push(`${errors.length} client errors: ${top.map(([kind, n]) => `${n} × ${kind}`).join('; ')}`);
  }
  if (lost > 0 || duplicated > 0 || missing > 0) problems.push('answers lost or duplicated');
  // Players held at the door make a run look lighter than M matches.
  if (reached.mean < 0.75 * opts.matches) problems.push(`only ${reached.mean.toFixed(0)} of ${opts.matches} matches in play on average`);
  if (problems.length > 0) {
    console.log(`FAILED:\n  ${problems.slice(0, 20).join('\n  ')}`);
    process.exitCode = 1;
  } else {
    console.log('no answer lost or duplicated');
  }
}

(WORKER ? runWorker() : main()).catch((err) => {
  console.error(err);
  for (const child of children) child.kill('SIGKILL');
  process.exit(1);
});
