'use strict';
// Matchmaking under load: one server process, `--players` simulated players (1000) each asking
// for a random opponent once, at times spread evenly over `--seconds` (10), on subtopics drawn
// from the whole catalogue or the first `--subtopics` of it. Every player asks again after a
// "waiting" answer until it is paired. Prints the pairing delay (first ask to "found") p50, p99
// and the largest, the pairs and bots, and fails when a player is left unpaired, is paired
// twice, or a game does not hold exactly its two sides.
//
//   node devserver/load/matchmaking-load.js [--players N] [--seconds S] [--subtopics K]
const { fork } = require('node:child_process');
const path = require('node:path');
const xxhash = require('xxhash-wasm');
const { createRng } = require('../lib/rng');

const SEED = 2463534242;

function parse(argv) {
  const out = { players: 1000, seconds: 10, subtopics: 0 };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    const value = Number(argv[i + 1]);
    if (!(key in out) || !Number.isFinite(value) || value < 0) throw new Error(`bad option ${argv[i]} ${argv[i + 1]}`);
    out[key] = value;
  }
  return out;
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function startServer(count) {
  const child = fork(path.join(__dirname, 'load-server.js'), [String(count)], { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
  return new Promise((resolve, reject) => {
    child.once('message', (msg) => resolve({ child, ...msg }));
    child.once('exit', (code) => reject(new Error(`load server exited ${code}`)));
  });
}

function ask(child, question) {
  return new Promise((resolve) => {
    child.once('message', resolve);
    child.send(question);
  });
}

async function main() {
  const opts = parse(process.argv.slice(2));
  const { h32 } = await xxhash();
  const server = await startServer(opts.players);
  const names = opts.subtopics > 0 ? server.subtopics.slice(0, opts.subtopics) : server.subtopics;
  const rng = createRng(7);

  async function play(player, topic) {
    let source = player.nonce;
    const url = `${server.base}/api/matchmaking/topic/${encodeURIComponent(topic.replace(/ /g, '_'))}/player/${player.id}/name/Pemain/search`;
    const asked = performance.now();
    let polls = 0;
    for (;;) {
      polls += 1;
      const res = await fetch(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json; charset=utf-8' },
        body: JSON.stringify({ nonce: String(h32(source, SEED) >>> 0) }),
      });
      const body = await res.json();
      if (typeof body.nonce === 'string') source = body.nonce;
      if (res.status !== 200) throw new Error(`${player.id}: ${res.status} ${JSON.stringify(body)}`);
      if (body.status === 'found') return { player: player.id, topic, delay: performance.now() - asked, polls, ...body };
      if (body.status !== 'waiting') throw new Error(`${player.id}: answered ${body.status}`);
    }
  }

  const spacing = (opts.seconds * 1000) / opts.players;
  const runs = server.players.map(
    (player, i) =>
      new Promise((resolve, reject) => {
        const topic = rng.pick(names);
        setTimeout(() => play(player, topic).then(resolve, reject), i * spacing);
      }),
  );
  const started = performance.now();
  const results = await Promise.all(runs);
  const wall = (performance.now() - started) / 1000;
  const { waiting } = await ask(server.child, 'report');
  server.child.send('stop');

  const problems = [];
  const byGame = new Map();
  const seen = new Set();
  for (const r of results) {
    if (seen.has(r.player)) problems.push(`${r.player} paired twice`);
    seen.add(r.player);
    if (!byGame.has(r.gameId)) byGame.set(r.gameId, []);
    byGame.get(r.gameId).push(r);
  }
  if (seen.size !== opts.players) problems.push(`${opts.players - seen.size} players unpaired`);
  let pairs = 0;
  let bots = 0;
  for (const [gameId, sides] of byGame) {
    const humans = sides.map((s) => s.player);
    if (sides.length === 2) {
      const [x, y] = sides;
      const fits = x.userIdLawan === y.player && y.userIdLawan === x.player && x.side !== y.side && x.topic === y.topic;
      if (!fits) problems.push(`game ${gameId} does not hold its two players: ${humans}`);
      pairs += 1;
    } else if (sides.length === 1 && /^9000\d\d$/.test(sides[0].userIdLawan)) {
      bots += 1;
    } else {
      problems.push(`game ${gameId} holds ${humans}`);
    }
  }
  if (Object.keys(waiting).length > 0) problems.push(`still queued: ${JSON.stringify(waiting)}`);

  const delays = results.map((r) => r.delay).sort((x, y) => x - y);
  const paired = results.filter((r) => !/^9000\d\d$/.test(r.userIdLawan)).map((r) => r.delay).sort((x, y) => x - y);
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`players ${opts.players} over ${opts.seconds} s on ${names.length} subtopics, one server process; all done after ${wall.toFixed(1)} s`);
  console.log(`games: ${pairs} player pairs, ${bots} bots; requests per player at most ${Math.max(...results.map((r) => r.polls))}`);
  console.log(`pairing delay, all players: p50 ${ms(percentile(delays, 50))}, p99 ${ms(percentile(delays, 99))}, max ${ms(delays[delays.length - 1])}`);
  console.log(`pairing delay, paired with a player: p50 ${ms(percentile(paired, 50))}, p99 ${ms(percentile(paired, 99))}`);
  if (problems.length > 0) {
    console.log(`FAILED:\n  ${problems.join('\n  ')}`);
    process.exitCode = 1;
  } else {
    console.log('every player paired exactly once; queue empty');
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
