'use strict';
// Gives a player stored games on a running development server, as other players would:
//   node seed_games.js <base URL> <player> <invitations> <finished games>
// Each game is hosted by another test user who plays it through; for a finished game the player
// then plays it as the guest. Prints one line per game ("invitation 1001", "report 1002").
const { loggedIn, decompressJson } = require('../../devserver/test-support/harness');

const SUBTOPIC = 'Tata_Surya';

async function playRounds(p, gameId, side, soal) {
  for (let r = 0; r < 6; r++) {
    await p.post(`/api/game/${gameId}/player/${p.userId}/side/${side}/start_sync_time`);
    const answer = soal[r].answers[(r + side.length) % soal[r].answers.length]._id;
    await p.post(`/api/realtime/false/game/${gameId}/player/${p.userId}/side/${side}/indexsoal/${r}/jawaban/${answer}`);
  }
  await p.post(`/api/nonrt/game/${gameId}/player/${p.userId}/side/${side}/save`);
}

async function hostGame(base, hostId, guestId) {
  const host = await loggedIn(base, hostId);
  const c = await host.post(`/api/game/topic/${SUBTOPIC}/player/${hostId}/name/Tuan_Rumah/opponent/${guestId}/challenge`);
  const start = await host.post(`/api/nonrealtime/game/${c.gameId}/topic/${SUBTOPIC}/host_id/${hostId}/opponent/${guestId}/start`);
  await playRounds(host, c.gameId, 'a', decompressJson(start.soal));
  return c.gameId;
}

async function main() {
  const [base, playerId, invitations, reports] = process.argv.slice(2);
  const guest = await loggedIn(base, playerId);
  let host = 100002;
  for (let i = 0; i < Number(invitations); i++) {
    const id = await hostGame(base, String(host++), playerId);
    process.stdout.write(`invitation ${id}\n`);
  }
  for (let i = 0; i < Number(reports); i++) {
    const id = await hostGame(base, String(host++), playerId);
    const stored = decompressJson((await guest.post(`/api/game/${id}/player/${playerId}/saved`)).data);
    await playRounds(guest, id, 'b', stored.soal);
    process.stdout.write(`report ${id}\n`);
  }
}

main().catch((err) => {
  process.stderr.write(`seed_games: ${err.message}\n`);
  process.exit(1);
});
