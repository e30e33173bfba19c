'use strict';
// Plays a few games on a running development server, so that a player's screens have what a
// regular player's have: five finished games in four subtopics (reports, favourites, XP, a
// ranking) and three games other players hosted and left for the player (invitations).
//   node scripts/seed_games.js http://127.0.0.1:PORT [PLAYER]      (default player 100001)
const { Player, decompressJson } = require('../devserver/test-support/harness');

async function signedIn(base, user) {
  const player = new Player(base, user);
  await player.devLogin('public_profile,user_friends,user_location');
  await player.login();
  return player;
}

// Answers the six rounds, right in `right` of them, after a think of `think` seconds each.
async function playSide(player, gameId, side, right, think) {
  for (let round = 0; round < 6; round++) {
    await player.post(`/api/game/${gameId}/player/${player.userId}/side/${side}/start_sync_time`);
    await new Promise((resolve) => setTimeout(resolve, think * 1000));
    const answer = right.includes(round) ? rightAnswer(gameId, round) : '-';
    await player.post(`/api/realtime/false/game/${gameId}/player/${player.userId}/side/${side}/indexsoal/${round}/jawaban/${answer}`);
  }
  await player.post(`/api/nonrt/game/${gameId}/player/${player.userId}/side/${side}/save`);
}

const questionSets = new Map();
function rightAnswer(gameId, round) {
  const set = questionSets.get(gameId) || [];
  const question = set[round];
  const right = question && question.answers.find((a) => a.correct);
  return right ? right._id : '-';
}

async function hostGame(host, guestId, topic, right) {
  const path = topic.replace(/ /g, '_');
  const c = await host.post(`/api/game/topic/${path}/player/${host.userId}/name/Tamu/opponent/${guestId}/challenge`);
  const start = await host.post(`/api/nonrealtime/game/${c.gameId}/topic/${path}/host_id/${host.userId}/opponent/${guestId}/start`);
  questionSets.set(c.gameId, decompressJson(start.soal));
  await playSide(host, c.gameId, 'a', right, 0.3);
  return c.gameId;
}

async function main() {
  const base = process.argv[2];
  const me = process.argv[3] || '100001';
  if (!base) throw new Error('usage: node scripts/seed_games.js BASE_URL [PLAYER]');
  const player = await signedIn(base, me);
  const others = {};
  const opponents = ['100001', '100005', '100007', '100009', '100011'].filter((id) => id !== me);
  for (const id of opponents) others[id] = await signedIn(base, id);
  const plays = [
    ['Tata Surya', [0, 1, 2, 4, 5], [1, 3]],
    ['Geometri', [0, 2, 3, 5], [0, 1, 2, 3, 4]],
    ['Tata Surya', [1, 2, 3, 4, 5], [0, 5]],
    ['Pecahan', [0, 1, 3], [2, 4, 5]],
    ['Bendera Negara', [0, 1, 2, 3], [0, 1]],
  ];
  const finished = plays.map((play, i) => [opponents[i % opponents.length], ...play]);
  for (const [opponent, topic, mine, theirs] of finished) {
    const id = await hostGame(player, opponent, topic, mine);
    await others[opponent].post(`/api/game/${id}/player/${opponent}/saved`);
    await playSide(others[opponent], id, 'b', theirs, 0.2);
  }
  for (const [host, topic] of [[opponents[0], 'Bendera Negara'], [opponents[1], 'Aritmetika'], [opponents[2], 'Tubuh Manusia']]) {
    await hostGame(others[host], me, topic, [0, 2, 4]);
  }
  process.stdout.write(`seeded ${finished.length} finished games and 3 invitations for ${me}\n`);
}

main().catch((err) => {
  process.stderr.write(`seed_games: ${err.message}\n`);
  process.exit(1);
});
