'use strict';
// For the cluster's tests: a cluster of its own per test (PostgreSQL without fsync), the test
// players' passwords, and a live match played by two players the way the game's client plays
// it: every channel message acknowledged with "confirmAck", the unsent ones asked for again
// after a reconnection, REST requests tried again while the answer is 503 or the connection
// fails.
const { startCluster } = require('../start');
const { Player, Channel, livePush, decompressJson, sleep, PASSWORDS_FILE } = require('../../test-support/harness');

async function cluster(t, { workers = 2, serverArgs = [] } = {}) {
  const c = await startCluster({
    workers,
    fast: true,
    serverArgs: ['--passwords', PASSWORDS_FILE, '--password-cost', '1024', ...serverArgs],
  });
  t.after(() => c.stop());
  c.direct = (i) => `http://127.0.0.1:${c.servers[i].port}`;
  c.directPush = (i) => `http://127.0.0.1:${c.servers[i].pushPort}`;
  return c;
}

// A player whose requests are tried again as the game's client does.
class PatientPlayer extends Player {
  async raw(path, options) {
    for (let attempt = 0; ; attempt++) {
      try {
        const r = await super.raw(path, options);
        if (r.status !== 503 || attempt >= 100) return r;
      } catch (err) {
        if (attempt >= 100) throw err;
      }
      await sleep(100);
    }
  }
}

// One side's channel: acknowledges what it gets, asks for what it missed after a reconnection.
// routed: the game's id in the channel's query too, as the game's client sends it.
function channel(player, base, gameId, { routed = false } = {}) {
  const ch = Channel.of({ ...player, base }, gameId, { reconnectionDelay: 100, reconnectionDelayMax: 300, ...(routed ? { query: { game: gameId } } : {}) });
  ch.socket.on('message', (m) => {
    const msg = typeof m === 'string' ? JSON.parse(m) : m;
    if (msg && typeof msg.action === 'string' && msg.action !== 'error') ch.socket.emit('confirmAck', { action: msg.action });
  });
  ch.socket.io.on('reconnect', () => ch.socket.emit('fetchUnsentMsg', { action: 'all' }));
  return ch;
}

async function until(what, check, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Count of a side's messages of an action (after `from`).
const count = (ch, action, from = 0) => ch.messages.slice(from).filter((m) => m.action === action).length;

// A live challenge from host to guest (the guest's push stream open), both channels joined and
// started. bases: where REST goes, and where each side's channel connects (routed: with the
// game's id in the channel's query).
async function startMatch({ rest, pushBase, hostBase, guestBase, routed = false, hostId = '100011', guestId = '100014', topic = 'Geometri' }) {
  const host = new PatientPlayer(rest, hostId);
  await host.login();
  const guest = new PatientPlayer(rest, guestId);
  const stream = await livePush(guest, pushBase);
  const c = await host.post(`/api/game/topic/${topic}/player/${hostId}/name/Budi/opponent/${guestId}/challenge`);
  if (c.waitForOpponent !== true) throw new Error('the challenge is not live');
  const challenge = await stream.next();
  stream.close();
  const id = c.gameId;
  const a = channel(host, hostBase, id, { routed });
  const b = channel(guest, guestBase, id, { routed });
  await a.connected();
  await b.connected();
  const sides = [[a, host, 'a'], [b, guest, 'b']];
  for (const [ch, p, side] of sides) ch.emit('joinGame', { userId: p.userId, side, gameId: id });
  for (const [ch] of sides) await ch.next('confirm_start_game', 0, 10000);
  for (const [ch, p, side] of sides) ch.emit('confirmStartGame', { userId: p.userId, side, gameId: id });
  const load = await a.next('load_game_data', 0, 10000);
  await b.next('load_game_data', 0, 10000);
  for (const [ch, p, side] of sides) ch.emit('startGame', { userId: p.userId, side, gameId: id });
  for (const [ch] of sides) await ch.next('start_game', 0, 10000);
  return { id, host, guest, a, b, challenge, soal: decompressJson(load.soal) };
}

// One round of the match: both open it, relay their answer and report it (the sides in
// `opened` opened and relayed it already); resolves once both sides were told the round is
// over. Returns the answers reported.
async function playRound(match, r, pick = (q, side) => q.answers[side === 'a' ? 0 : 1], { opened = [] } = {}) {
  const { id, host, guest, a, b, soal } = match;
  const before = [count(a, 'continue_game'), count(b, 'continue_game')];
  const reported = {};
  for (const [ch, p, side] of [[a, host, 'a'], [b, guest, 'b']]) {
    const answer = pick(soal[r], side);
    reported[side] = answer._id;
    // Tagged with their round, as the game sends them: the report through HAProxy may reach its
    // process before the socket's opening and relay reach theirs.
    if (!opened.includes(side)) {
      ch.emit('startSyncTime', { side, gameId: id, round: r });
      ch.emit('message', { action: 'sync_jawaban', jawaban: answer.text, time: 2 + r / 10, isHost: side === 'a', round: r });
    }
    await p.post(`/api/realtime/true/game/${id}/player/${p.userId}/side/${side}/indexsoal/${r}/jawaban/${answer._id}`);
  }
  await until(`the end of round ${r + 1}`, () => count(a, 'continue_game') > before[0] && count(b, 'continue_game') > before[1]);
  return reported;
}

// Both save; resolves with the two "game_saved" messages.
async function save(match) {
  const { id, host, guest, a, b } = match;
  await host.post(`/api/rt/game/${id}/player/${host.userId}/side/a/save`);
  await guest.post(`/api/rt/game/${id}/player/${guest.userId}/side/b/save`);
  return [await a.next('game_saved', 0, 15000), await b.next('game_saved', 0, 15000)];
}

// The stored game, read through a fresh connection to the cluster's database.
async function storedGame(c, id) {
  const { createStore } = require('../../lib/store');
  const store = await createStore({ databaseUrl: c.postgres.url });
  try {
    const game = await store.loadGame(String(id));
    const leases = await store.all('SELECT owner FROM game_leases WHERE game_id = ?', [Number(id)]);
    return { game, owner: leases.length > 0 ? leases[0].owner : null };
  } finally {
    await store.close();
  }
}

// The sync_jawaban texts a side received, by round (in the order they came).
const relays = (ch) => ch.messages.filter((m) => m.action === 'sync_jawaban').map((m) => m.jawaban);

module.exports = { cluster, PatientPlayer, channel, until, count, startMatch, playRound, save, storedGame, relays, sleep };
