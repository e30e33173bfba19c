'use strict';
// The server under abuse: server.js in a process of its own (its state in a database file) is
// flooded for `--seconds` (60) by four kinds of clients at once, then stopped and started again.
//   - challenges: `--challengers` (4) players sending new challenges without a pause;
//   - reads: as many players reading their main menu and a ranking without a pause;
//   - sockets that never read: `--sockets` (20) sockets joined to live games, paused, asking for
//     replays of all that is queued for them, while the other side of each game sends answers;
//   - stream connections: push streams opened again and again on one registration, with and
//     without the player's token.
// `/health` is asked every 100 ms throughout. Prints, at the end of the flood and after the
// restart: the write-ahead log's size, the server's RSS and its open descriptors; the time the
// restart took; the slowest and the failed `/health` answers; what the flood was answered.
//
//   node devserver/load/abuse-load.js [--seconds S] [--challengers N] [--sockets N]
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { io } = require('socket.io-client');
const { Player } = require('../test-support/harness');

function parse(argv) {
  const out = { seconds: 60, challengers: 4, sockets: 20 };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    const value = Number(argv[i + 1]);
    if (!(key in out) || !Number.isInteger(value) || value < 1) throw new Error(`bad option ${argv[i]} ${argv[i + 1]}`);
    out[key] = value;
  }
  return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mb = (bytes) => `${(bytes / 1024 / 1024).toFixed(1)} MB`;

function startServer(state, passwords) {
  const script = path.join(__dirname, '..', 'server.js');
  const started = Date.now();
  const child = spawn(process.execPath, [script, '--port', '0', '--push-port', '0', '--state', state, '--passwords', passwords], { stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => {
    err += d;
    if (err.length > 100000) err = err.slice(-50000);
  });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /game (http:\/\/\S+) .*push (http:\/\/\S+)/.exec(out);
      if (m) resolve({ child, base: m[1], push: m[2], readyMs: Date.now() - started, stderr: () => err });
    });
    child.on('exit', (code) => reject(new Error(`server exited ${code}: ${err}`)));
  });
}

// WAL size, RSS and open descriptors of the server process.
function figures(pid, state) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const rss = Number(/VmRSS:\s+([0-9]+) kB/.exec(status)[1]) * 1024;
  const fds = fs.readdirSync(`/proc/${pid}/fd`).length;
  const wal = fs.existsSync(`${state}-wal`) ? fs.statSync(`${state}-wal`).size : 0;
  return { wal, rss, fds };
}

const show = (label, f) => console.log(`${label}: write-ahead log ${mb(f.wal)}, RSS ${mb(f.rss)}, descriptors ${f.fds}`);

// Asks /health every 100 ms until stopped; keeps the slowest answer and the failures.
function watchHealth(base) {
  const stats = { asked: 0, failed: 0, slowestMs: 0 };
  let running = true;
  const done = (async () => {
    while (running) {
      const t = Date.now();
      stats.asked += 1;
      try {
        const res = await fetch(`${base}/health`, { signal: AbortSignal.timeout(2000) });
        if (res.status !== 200) stats.failed += 1;
        await res.text();
      } catch {
        stats.failed += 1;
      }
      stats.slowestMs = Math.max(stats.slowestMs, Date.now() - t);
      await sleep(100);
    }
  })();
  return {
    stats,
    stop: async () => {
      running = false;
      await done;
    },
  };
}

function tally(counts, key) {
  counts[key] = (counts[key] || 0) + 1;
}

async function challengeFlood(base, passwords, ids, until, counts) {
  await Promise.all(
    ids.map(async (id, i) => {
      const p = new Player(base, id, passwords[id]);
      await p.login();
      const opponent = String(100040 + i);
      while (Date.now() < until) {
        const r = await p.raw(`/api/game/topic/Geometri/player/${id}/name/Budi/opponent/${opponent}/challenge`);
        tally(counts, `challenge ${r.status}`);
      }
    }),
  );
}

async function readFlood(base, passwords, ids, until, counts) {
  await Promise.all(
    ids.map(async (id) => {
      const p = new Player(base, id, passwords[id]);
      await p.login();
      while (Date.now() < until) {
        const menu = await p.raw(`/api/loadMainMenuData/${id}`);
        tally(counts, `read ${menu.status}`);
        const rank = await p.raw(`/api/rank/player/${id}/Geometri`);
        tally(counts, `read ${rank.status}`);
      }
    }),
  );
}

// Live games whose guest joins with sockets that stop reading; the host sends answers to them.
async function socketFlood(base, pushBase, passwords, count, until, counts) {
  const perGuest = 7;
  const guests = Math.ceil(count / perGuest);
  const sockets = [];
  const hosts = [];
  const held = [];
  for (let g = 0; g < guests; g++) {
    const hostId = String(100050 + g);
    const guestId = String(100060 + g);
    const host = new Player(base, hostId, passwords[hostId]);
    await host.login();
    const guest = new Player(base, guestId, passwords[guestId]);
    const regid = `${String(g).padStart(2, '0')}${'ab'.repeat(15)}`;
    await guest.login(regid);
    // The guest's push stream makes the challenge a live one.
    const stream = new AbortController();
    const streamed = await fetch(`${pushBase}/events?regid=${regid}`, { headers: { Authorization: `Bearer ${guest.token}` }, signal: stream.signal });
    const c = await host.post(`/api/game/topic/Geometri/player/${hostId}/name/Budi/opponent/${guestId}/challenge`);
    if (!c.waitForOpponent) throw new Error('the challenge is not live');
    held.push({ stream, streamed });
    const open = (player) =>
      io(`${base}/${c.gameId}`, { transports: ['websocket'], forceNew: true, reconnection: false, auth: { userId: player.userId, token: player.token } });
    for (let i = 0; i < perGuest && sockets.length < count; i++) {
      const s = open(guest);
      // It stops reading, and keeps asking for replays of everything queued for it.
      s.on('connect', () => {
        s.emit('joinGame', { userId: guestId, side: 'b', gameId: c.gameId });
        setTimeout(() => s.io.engine.transport.ws._socket.pause(), 50);
        const ask = setInterval(() => (s.connected ? s.emit('fetchUnsentMsg', { action: 'all' }) : clearInterval(ask)), 100);
      });
      sockets.push(s);
    }
    hosts.push({ open: () => open(host), gameId: c.gameId, hostId });
  }
  const jawaban = 'x'.repeat(500);
  await Promise.all(
    hosts.map(async ({ open }) => {
      while (Date.now() < until) {
        const s = open();
        await new Promise((resolve) => {
          s.once('connect', resolve);
          s.once('connect_error', resolve);
        });
        while (s.connected && Date.now() < until) {
          for (let i = 0; i < 40; i++) s.emit('message', { action: 'sync_jawaban', jawaban, time: 1, isHost: true });
          await sleep(20);
        }
        tally(counts, 'sending socket cut off');
        s.close();
      }
    }),
  );
  for (const s of sockets) s.close();
  for (const { stream } of held) stream.abort();
}

async function streamFlood(base, pushBase, passwords, until, counts) {
  const id = '100066';
  const p = new Player(base, id, passwords[id]);
  const regid = 'cd'.repeat(16);
  await p.login(regid);
  const held = [];
  while (Date.now() < until) {
    const attempts = [];
    for (let i = 0; i < 50; i++) {
      const abort = new AbortController();
      const headers = i % 2 === 0 ? { Authorization: `Bearer ${p.token}` } : {};
      attempts.push(
        fetch(`${pushBase}/events?regid=${regid}`, { headers, signal: abort.signal })
          .then((res) => {
            tally(counts, `stream ${res.status}`);
            // A stream let in is held open (and its response kept, or it would be collected).
            if (res.status === 200) held.push({ abort, res });
            else res.body.cancel();
          })
          .catch(() => tally(counts, 'stream failed')),
      );
    }
    await Promise.all(attempts);
    await sleep(10);
  }
  for (const { abort } of held) abort.abort();
}

async function main() {
  const opts = parse(process.argv.slice(2));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brenvia-abuse-'));
  const state = path.join(dir, 'state.sqlite');
  const passwordsFile = path.join(dir, 'passwords.json');
  let server = await startServer(state, passwordsFile);
  const passwords = JSON.parse(fs.readFileSync(passwordsFile, 'utf8')).passwords;
  console.log(`server ready in ${server.readyMs} ms; flooding for ${opts.seconds} s`);
  const health = watchHealth(server.base);
  const counts = {};
  const until = Date.now() + opts.seconds * 1000;
  const ids = (from, n) => Array.from({ length: n }, (_, i) => String(from + i));
  let peak = figures(server.child.pid, state);
  const sampler = setInterval(() => {
    const f = figures(server.child.pid, state);
    peak = { wal: Math.max(peak.wal, f.wal), rss: Math.max(peak.rss, f.rss), fds: Math.max(peak.fds, f.fds) };
  }, 500);
  await Promise.all([
    challengeFlood(server.base, passwords, ids(100001, opts.challengers), until, counts),
    readFlood(server.base, passwords, ids(100011, opts.challengers), until, counts),
    socketFlood(server.base, server.push, passwords, opts.sockets, until, counts),
    streamFlood(server.base, server.push, passwords, until, counts),
  ]);
  clearInterval(sampler);
  await health.stop();
  show('end of the flood', figures(server.child.pid, state));
  show('peak during the flood', peak);
  console.log(`/health: ${health.stats.asked} asked, ${health.stats.failed} failed, slowest ${health.stats.slowestMs} ms`);
  console.log(`answers: ${JSON.stringify(counts)}`);
  const lines = server.stderr().split('\n');
  const count = (re) => lines.filter((l) => re.test(l)).length;
  console.log(`server log: ${count(/realtime: .*does not read/)} sockets and ${count(/push: .*does not read/)} streams cut off for not reading, ${count(/too many events/)} sockets for their event rate (of the last 50 kB of the log)`);

  server.child.kill('SIGTERM');
  await new Promise((resolve) => server.child.once('exit', resolve));
  console.log(`after the stop: write-ahead log ${mb(fs.existsSync(`${state}-wal`) ? fs.statSync(`${state}-wal`).size : 0)}, database ${mb(fs.statSync(state).size)}`);
  server = await startServer(state, passwordsFile);
  const again = await fetch(`${server.base}/health`);
  console.log(`restart: ready in ${server.readyMs} ms, /health ${again.status}`);
  show('after the restart', figures(server.child.pid, state));
  server.child.kill('SIGTERM');
  await new Promise((resolve) => server.child.once('exit', resolve));
  fs.rmSync(dir, { recursive: true, force: true });
}

const watchdog = setTimeout(() => {
  console.error('abuse-load: did not finish in time');
  process.exit(1);
}, 10 * 60 * 1000);
watchdog.unref();

main().catch((err) => {
  console.error(err.stack);
  process.exit(1);
});
