'use strict';
// The limits of one player, or of one address, hold over all server processes: a player whose
// requests and connections spread over them meets each limit where one process would. No part
// of the cluster listens beyond loopback, and no log line holds a secret.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const fs = require('node:fs');
const { cluster, until, sleep } = require('./support');
const { Player, Channel, livePush, openPush, PASSWORDS } = require('../../test-support/harness');

const SETTINGS = ['--login-failures', '3', '--nonce-failures', '3', '--game-rate', '4', '--sockets-per-player', '2', '--streams-per-player', '2', '--player-event-rate', '10'];

// A development login from a loopback address of our choosing; resolves with the status.
function loginFrom(base, localAddress, userId, password) {
  const body = JSON.stringify({ user_id: userId, password });
  const url = new URL(`${base}/graph/dev/login`);
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: url.hostname, port: url.port, path: url.pathname, method: 'POST', localAddress, headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } },
      (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

// The process and all of its descendants.
function family(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc').filter((e) => /^[0-9]+$/.test(e))) {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const out = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [child, parent] of parents) if (out.has(parent) && !out.has(child)) grew = out.add(child);
  }
  return out;
}

// The local addresses of the TCP sockets listening, and the UDP sockets bound, in the processes.
function listening(pids) {
  const inodes = new Set();
  for (const pid of pids) {
    let fds = [];
    try {
      fds = fs.readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      try {
        const m = /^socket:\[([0-9]+)\]$/.exec(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
        if (m) inodes.add(m[1]);
      } catch {
        // Closed meanwhile.
      }
    }
  }
  const out = [];
  for (const table of ['tcp', 'tcp6', 'udp', 'udp6']) {
    for (const line of fs.readFileSync(`/proc/net/${table}`, 'utf8').trim().split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (inodes.has(f[9]) && (table.startsWith('udp') || f[3] === '0A')) out.push(`${table} ${f[1]}`);
    }
  }
  return out;
}

const disconnected = (ch) =>
  new Promise((resolve, reject) => {
    if (ch.socket.disconnected) resolve();
    ch.socket.once('disconnect', resolve);
    setTimeout(() => reject(new Error('still connected')), 8000).unref();
  });

test('the cluster\'s doors: loopback only, the limits of a player and an address over all processes, no secret logged', async (t) => {
  const c = await cluster(t, { serverArgs: [...SETTINGS, '--log-requests'] });
  // The tokens and passwords the players use, none of which a log may show.
  const secrets = [PASSWORDS.get('100005'), PASSWORDS.get('100011')];
  // Each request of a player goes to the next process in turn.
  const alternating = (userId) => {
    const p = new Player(c.direct(0), userId);
    let turn = 0;
    const raw = p.raw.bind(p);
    p.raw = (path, options) => {
      p.base = c.direct(turn++ % 2);
      return raw(path, options);
    };
    return p;
  };

  await t.test('every part listens on loopback only', () => {
    const pids = [c.haproxy.pid(), c.redis.pid(), c.postgres.pid(), ...c.servers.map((s) => s.child.pid)];
    const sockets = listening(new Set(pids.flatMap((pid) => [...family(pid)])));
    // Each server process its two ports, HAProxy its two, redis-server and PostgreSQL one each.
    assert.ok(sockets.filter((s) => s.startsWith('tcp')).length >= 2 * c.servers.length + 4, sockets.join('\n'));
    const loopback = /^(tcp|udp) 0100007F:|^(tcp|udp)6 (00000000000000000000000001000000|0000000000000000FFFF00000100007F):/;
    assert.deepEqual(sockets.filter((s) => !loopback.test(s)), []);
  });

  await t.test('wrong passwords of one player', async () => {
    for (let i = 0; i < 3; i++) assert.equal(await loginFrom(c.direct(i % 2), '127.0.0.1', '100005', 'tebakan'), 401);
    assert.equal(await loginFrom(c.direct(1), '127.0.0.1', '100005', PASSWORDS.get('100005')), 429, 'locked on every process');
  });

  await t.test('wrong passwords from one address behind HAProxy; another address logs in', async () => {
    // Five players, three failures each: the address's fifteen.
    for (const id of ['100006', '100007', '100008', '100009', '100010']) {
      for (let i = 0; i < 3; i++) assert.equal(await loginFrom(c.base, '127.0.0.2', id, 'tebakan'), 401);
    }
    assert.equal(await loginFrom(c.base, '127.0.0.2', '100011', PASSWORDS.get('100011')), 429);
    assert.equal(await loginFrom(c.base, '127.0.0.3', '100011', PASSWORDS.get('100011')), 200);
  });

  await t.test('stale nonces of one player', async () => {
    const p = alternating('100012');
    await p.login();
    for (let i = 0; i < 3; i++) assert.equal((await p.raw('/api/loadMainMenuData/100012', { body: '{"nonce":"1"}' })).status, 403);
    assert.equal((await p.raw('/api/loadMainMenuData/100012')).status, 429);
  });

  await t.test('new games of one player a minute', async () => {
    const p = alternating('100013');
    await p.login();
    const challenge = () => p.raw('/api/game/topic/Geometri/player/100013/name/Budi/opponent/100002/challenge');
    for (let i = 0; i < 4; i++) assert.equal((await challenge()).status, 200, `game ${i + 1}`);
    assert.equal((await challenge()).status, 429);
  });

  await t.test('push streams of one player', async () => {
    const p = new Player(c.direct(0), '100014');
    const first = await livePush(p, c.directPush(0));
    const streams = [first, await openPush(c.directPush(1), first.regid, p.token), await openPush(c.directPush(0), first.regid, p.token)];
    t.after(() => streams.forEach((s) => s.close()));
    assert.deepEqual(streams.map((s) => s.status), [200, 200, 429]);
  });

  await t.test('realtime sockets of one player, and the events of all of them together', async () => {
    const host = new Player(c.direct(0), '100015');
    await host.login();
    const guest = new Player(c.direct(1), '100016');
    const phone = await livePush(guest, c.directPush(1));
    t.after(() => phone.close());
    const made = await host.post('/api/game/topic/Geometri/player/100015/name/Budi/opponent/100016/challenge');
    assert.equal(made.waitForOpponent, true);
    const on = (i, extra = {}) => Channel.of({ ...guest, base: c.direct(i) }, made.gameId, { reconnection: false, forceNew: true, ...extra });
    const sockets = [on(0), on(1)];
    t.after(() => sockets.forEach((s) => s.close()));
    await Promise.all(sockets.map((s) => s.connected()));
    const third = on(0);
    sockets.push(third);
    await assert.rejects(third.connected(), /too many connections of this player/);

    // Each process sees 12 x 10 events at most of this player, within its burst; together past it.
    const cut = Promise.race(sockets.slice(0, 2).map(disconnected));
    for (let i = 0; i < 80; i++) for (const s of sockets.slice(0, 2)) s.emit('confirmAck', { action: 'x' });
    await cut;
    await until('the cut-off line', () => c.servers.some((s) => /too many events over all sockets of its player/.test(fs.readFileSync(s.logFile, 'utf8'))));
    await sleep(50);
    secrets.push(host.token, guest.token, PASSWORDS.get('100015'), PASSWORDS.get('100016'));
  });

  await t.test('no log line holds a token or a password', () => {
    const logs = c.servers.map((s) => fs.readFileSync(s.logFile, 'utf8')).join('\n');
    for (const secret of secrets) assert.ok(secret && !logs.includes(secret), 'a secret in the logs');
  });
});
