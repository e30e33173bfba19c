'use strict';
// Starts the development server in process on free loopback ports and talks to it like a client.
//
// With BRENVIA_TEST_DATABASE (a postgres:// URL, set by test-support/postgres-pass.js) every
// server keeps its state in PostgreSQL instead of SQLite: each in a schema of its own, or, for a
// test that names a state file, in the schema of that file's name, so that a server started
// again on the same "file" finds the same state.
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const xxhash = require('xxhash-wasm');
const { io } = require('socket.io-client');
const { createDevServer } = require('../lib/app');
const { decompressJson } = require('../lib/payload');
const { ROUNDS, blankSide } = require('../lib/sides');

const SEED = 2463534242;
const TEST_DATABASE = process.env.BRENVIA_TEST_DATABASE || null;
const backend = TEST_DATABASE ? 'postgres' : 'sqlite';
let hasher = null;

// Writes a file whole or not at all, unless it exists already (another process won the race).
function writeOnce(file, text) {
  const part = `${file}.${process.pid}.part`;
  fs.writeFileSync(part, text, { mode: 0o600 });
  try {
    fs.linkSync(part, file);
  } catch (err) {
    if (err.code !== 'EEXIST') throw err;
  } finally {
    fs.unlinkSync(part);
  }
}

// One password seed file for every server of this test process (or the one BRENVIA_PASSWORDS_FILE
// names, shared with the programs and scripts a test starts), as ./run.sh keeps one.
const graphUsers = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'data', 'graph-users.json'), 'utf8'));
function ownPasswordsFile() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-passwords-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return path.join(dir, 'passwords.json');
}
const PASSWORDS_FILE = process.env.BRENVIA_PASSWORDS_FILE || ownPasswordsFile();
if (!fs.existsSync(PASSWORDS_FILE)) {
  const made = Object.fromEntries([...graphUsers.users, ...graphUsers.fixed].map((u) => [u.id, `sandi-${u.id}-${crypto.randomBytes(6).toString('hex')}`]));
  writeOnce(PASSWORDS_FILE, JSON.stringify({ passwords: made }));
}
const PASSWORDS = new Map(Object.entries(JSON.parse(fs.readFileSync(PASSWORDS_FILE, 'utf8')).passwords));
// Tests start many servers: their hashes are cheap.
const TEST_PASSWORD_COST = 1024;

// A schema of the test database, made when first named, and the URL whose connections use it.
function schemaUrl(key) {
  const name = `t_${crypto.createHash('sha256').update(key).digest('hex').slice(0, 16)}`;
  execFileSync('psql', ['-q', '-X', TEST_DATABASE, '-c', `CREATE SCHEMA IF NOT EXISTS ${name}`], { stdio: 'ignore' });
  const url = new URL(TEST_DATABASE);
  url.searchParams.set('options', `-c search_path=${name}`);
  return url.toString();
}

// Server settings with the state where the test run keeps it.
function withStore(overrides) {
  if (!TEST_DATABASE) return overrides;
  const { statePath, ...rest } = overrides;
  return { ...rest, databaseUrl: schemaUrl(statePath || crypto.randomUUID()) };
}

// A store of its own for tests of the modules under the server; stores opened with the same
// state path share their state (as the processes of a cluster do).
async function testStore(statePath = null) {
  const { createStore } = require('../lib/store');
  if (TEST_DATABASE) return createStore({ databaseUrl: schemaUrl(statePath || crypto.randomUUID()) });
  return statePath ? createStore({ file: statePath }) : createStore();
}

// Two stores on one state, as two processes of a cluster hold it; closed after the test t.
async function twoProcessStores(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const state = path.join(dir, 'state.sqlite');
  const stores = [await testStore(state), await testStore(state)];
  t.after(async () => {
    for (const store of stores) await store.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  return stores;
}

// A live game as the rules first write it.
function newLiveGame(id) {
  return {
    id,
    topic: 'Geometri',
    mode: 'live',
    status: 'playing',
    hostName: 'Agus',
    createdAt: 1000,
    questionIds: Array.from({ length: ROUNDS }, (_, r) => `q${r}`),
    sides: { a: blankSide('100031'), b: blankSide('100034') },
    settled: new Array(ROUNDS).fill(false),
    started: { a: true, b: true },
    result: null,
  };
}

// Rows of the state a server kept under a state file's name (read after the server stopped).
async function readState(statePath, sql) {
  if (!TEST_DATABASE) {
    const Database = require('better-sqlite3');
    const db = new Database(statePath, { readonly: true, fileMustExist: true });
    try {
      return db.prepare(sql).all();
    } finally {
      db.close();
    }
  }
  const { createStore } = require('../lib/store');
  const store = await createStore({ databaseUrl: schemaUrl(statePath) });
  try {
    return await store.all(sql);
  } finally {
    await store.close();
  }
}

async function startServer(overrides = {}) {
  const lines = [];
  const server = await createDevServer(
    withStore({
      port: 0,
      pushPort: 0,
      botDelayScale: 0.01,
      passwordsFile: PASSWORDS_FILE,
      passwordCost: TEST_PASSWORD_COST,
      log: (line) => lines.push(line),
      ...overrides,
    }),
  );
  await server.start();
  return { server, base: server.baseUrl, push: server.pushUrl, lines, stop: () => server.stop() };
}

// A client of the REST API that keeps its nonce source as the game does.
class Player {
  constructor(base, userId, password = PASSWORDS.get(userId)) {
    this.password = password;
    this.base = base;
    this.userId = userId;
    this.nonceSource = '';
    this.token = null;
  }

  async nonceBody() {
    if (!hasher) hasher = await xxhash();
    return JSON.stringify({ nonce: String(hasher.h32(this.nonceSource, SEED) >>> 0) });
  }

  async raw(path, { body, nonce = true } = {}) {
    const payload = body !== undefined ? body : nonce ? await this.nonceBody() : undefined;
    const res = await fetch(`${this.base}${path}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: payload,
    });
    const text = await res.text();
    let json = null;
    try {
      json = JSON.parse(text);
    } catch {
      json = null;
    }
    if (json && typeof json.nonce === 'string') this.nonceSource = json.nonce;
    return { status: res.status, json, text };
  }

  // A request expected to succeed; returns the reply object.
  async post(path, options) {
    const r = await this.raw(path, options);
    if (r.status !== 200) throw new Error(`${path} answered ${r.status}: ${r.text}`);
    return r.json;
  }

  async devLogin(permissions = 'user_friends,user_location') {
    const res = await fetch(`${this.base}/graph/dev/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ user_id: this.userId, password: this.password, permissions }),
    });
    const json = await res.json();
    if (res.status !== 200) throw new Error(`dev login of ${this.userId} failed: ${JSON.stringify(json)}`);
    this.token = json.access_token;
    return json;
  }

  async login(regid = 'null') {
    if (!this.token) await this.devLogin();
    return this.post(`/api/login/user/${this.userId}/token/${this.token}/regid/${regid}`, { nonce: false });
  }

  graph(path, params = {}) {
    const q = new URLSearchParams({ ...params, access_token: this.token });
    return fetch(`${this.base}/graph${path}?${q}`).then(async (res) => ({ status: res.status, json: await res.json() }));
  }
}

async function loggedIn(base, userId) {
  const p = new Player(base, userId);
  await p.login();
  return p;
}

// One side of a live match on the realtime channel, recording every message it gets. The
// handshake auth names the player and its Graph token, as the game's client does.
class Channel {
  static of(player, gameId, opts = {}) {
    return new Channel(player.base, gameId, { ...opts, auth: { userId: player.userId, token: player.token, ...(opts.auth || {}) } });
  }

  constructor(base, gameId, opts = {}) {
    this.messages = [];
    this.raw = [];
    this.waiters = [];
    this.socket = io(`${base}/${gameId}`, { transports: ['websocket'], reconnectionDelay: 20, reconnectionDelayMax: 50, ...opts });
    this.socket.on('message', (m) => {
      this.raw.push(m);
      const msg = typeof m === 'string' ? JSON.parse(m) : m;
      this.messages.push(msg);
      this.waiters = this.waiters.filter((w) => !w(msg));
    });
  }

  connected() {
    return new Promise((resolve, reject) => {
      if (this.socket.connected) resolve();
      this.socket.once('connect', resolve);
      this.socket.once('connect_error', reject);
    });
  }

  emit(event, arg) {
    this.socket.emit(event, arg);
  }

  // Resolves with the first message (already received after `from`, or arriving) of the action.
  next(action, from = 0, timeoutMs = 4000) {
    const found = this.messages.slice(from).find((m) => m.action === action);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no "${action}" message`)), timeoutMs);
      this.waiters.push((m) => {
        if (m.action !== action) return false;
        clearTimeout(timer);
        resolve(m);
        return true;
      });
    });
  }

  // Takes a message and acknowledges it as the client does.
  async take(action, from = 0) {
    const m = await this.next(action, from);
    this.emit('confirmAck', { action });
    return m;
  }

  close() {
    this.socket.close();
  }
}

// A push registration's Server-Sent Events stream, opened with a player's token (the registration
// must be bound to that player by a login); the id is made here, as the game makes its own.
async function openPush(pushBase, regid = crypto.randomBytes(16).toString('hex'), token = null) {
  const abort = new AbortController();
  const headers = token ? { Authorization: `Bearer ${token}` } : {};
  const res = await fetch(`${pushBase}/events?regid=${regid}`, { signal: abort.signal, headers });
  const events = [];
  const waiters = [];
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  (async () => {
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        buffer += decoder.decode(value, { stream: true });
        let cut;
        while ((cut = buffer.indexOf('\n\n')) !== -1) {
          const block = buffer.slice(0, cut);
          buffer = buffer.slice(cut + 2);
          const data = block.split('\n').filter((l) => l.startsWith('data: ')).map((l) => l.slice(6)).join('\n');
          if (data) {
            events.push(JSON.parse(data));
            while (waiters.length) waiters.shift()();
          }
        }
      }
    } catch {
      // Aborted by close().
    }
  })();
  return {
    regid,
    status: res.status,
    contentType: res.headers.get('content-type'),
    events,
    async next(count = 1, timeoutMs = 3000) {
      const until = Date.now() + timeoutMs;
      while (events.length < count) {
        if (Date.now() > until) throw new Error('no push message');
        await new Promise((r) => {
          waiters.push(r);
          setTimeout(r, 50);
        });
      }
      return events[count - 1];
    },
    close: () => abort.abort(),
  };
}

// The player logs in with a new registration and opens its push stream, as the game does.
async function livePush(player, pushBase) {
  const regid = crypto.randomBytes(16).toString('hex');
  await player.login(regid);
  return openPush(pushBase, regid, player.token);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A live game between two logged-in players (the guest with an open push stream), and a
// third player with a valid login of his own.
async function liveGame(env, hostId = '100061', guestId = '100064') {
  const host = new Player(env.base, hostId);
  await host.login();
  const guest = new Player(env.base, guestId);
  const push = await livePush(guest, env.push);
  const stranger = new Player(env.base, '100067');
  await stranger.login();
  const c = await host.post(`/api/game/topic/Geometri/player/${hostId}/name/Budi/opponent/${guestId}/challenge`);
  if (c.waitForOpponent !== true) throw new Error('the guest has no live push stream');
  return { host, guest, stranger, push, id: c.gameId };
}

async function joined(player, id, side, opts) {
  const ch = Channel.of(player, id, opts);
  await ch.connected();
  ch.emit('joinGame', { userId: player.userId, side, gameId: id });
  await ch.next('confirm_start_game');
  return ch;
}


// Starts server.js on free ports; `ready` resolves with its ready line and addresses.
function runServer(args, { env = process.env } = {}) {
  const script = path.join(__dirname, '..', 'server.js');
  const argv = args.slice();
  const state = argv.indexOf('--state');
  if (TEST_DATABASE && state !== -1) argv.splice(state, 2, '--database', schemaUrl(argv[state + 1]));
  const settings = ['--port', '0', '--push-port', '0', '--passwords', PASSWORDS_FILE, '--password-cost', String(TEST_PASSWORD_COST)];
  const child = spawn(process.execPath, [script, ...settings, ...argv], { stdio: ['ignore', 'pipe', 'pipe'], env });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => {
    err += d;
  });
  const ready = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const m = /game (http:\/\/\S+) .*push (http:\/\/\S+)/.exec(out);
      if (m) resolve({ line: out.trim(), base: m[1], push: m[2] });
    });
    child.on('exit', (code) => reject(new Error(`exited ${code}: ${err}`)));
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, ready, exited, stderr: () => err };
}

module.exports = { startServer, runServer, Player, loggedIn, Channel, openPush, decompressJson, sleep, liveGame, joined, livePush, SEED, PASSWORDS, PASSWORDS_FILE, backend, testStore, twoProcessStores, readState, newLiveGame };
