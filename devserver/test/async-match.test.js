'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, loggedIn, decompressJson, sleep } = require('../test-support/harness');

const right = (q) => q.answers.find((a) => a.correct)._id;
const wrong = (q) => q.answers.find((a) => !a.correct)._id;

// Plays six rounds: opens each round, then answers with the chosen id.
async function playRounds(p, gameId, side, pick) {
  for (let r = 0; r < 6; r++) {
    const start = await p.post(`/api/game/${gameId}/player/${p.userId}/side/${side}/start_sync_time`);
    assert.equal(start.round, r);
    const answer = pick(r);
    const reply = await p.post(`/api/realtime/false/game/${gameId}/player/${p.userId}/side/${side}/indexsoal/${r}/jawaban/${answer}`);
    assert.equal(reply.action, 'continue_game');
  }
}

test('asynchronous match: the host plays, the guest plays through the invitation', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const host = await loggedIn(env.base, '100031');
  const guest = await loggedIn(env.base, '100034');

  const c = await host.post('/api/game/topic/Bendera_Negara/player/100031/name/Agus_S./opponent/100034/challenge');
  assert.equal(c.waitForOpponent, false, 'the guest has no push stream');
  const id = c.gameId;
  const soal = decompressJson((await host.post(`/api/nonrealtime/game/${id}/topic/Bendera_Negara/host_id/100031/opponent/100034/start`)).soal);

  // Host: right in rounds 0-4, no answer in the last round.
  await playRounds(host, id, 'a', (r) => (r < 5 ? right(soal[r]) : '-'));
  // A repeated report (a client retry) is answered the same way.
  const again = await host.post(`/api/realtime/false/game/${id}/player/100031/side/a/indexsoal/5/jawaban/-`);
  assert.equal(again.action, 'continue_game');
  const hostSaved = await host.post(`/api/nonrt/game/${id}/player/100031/side/a/save`);
  assert.deepEqual([hostSaved.h2hScore, hostSaved.total_xp_a, hostSaved.player_a_pangkat], ['0-0', '0', 'Pemula']);

  const menu = await guest.post('/api/loadMainMenuData/100034');
  assert.deepEqual(menu.invitations, [`game:${id}`]);
  assert.deepEqual(menu.invitationPlayerIds, ['100031']);
  assert.deepEqual(menu.invitationTopicNames, ['Bendera Negara']);

  const stored = await guest.post(`/api/game/${id}/player/100034/saved`);
  assert.equal(stored.pangkatLawan, 'Pemula');
  const data = decompressJson(stored.data);
  assert.deepEqual(data.questionIds, soal.map((q) => q._id));
  assert.deepEqual(data.soal.map((q) => q._id), data.questionIds);
  assert.deepEqual(data.dataJawabanHost.slice(0, 5), soal.slice(0, 5).map(right));
  assert.equal(data.dataJawabanHost[5], null);
  assert.equal(data.dataWaktuHost[5], null);
  for (const time of data.dataWaktuHost.slice(0, 5)) assert.ok(time >= 0 && time < 1, 'the host answered at once');

  // Guest: wrong in round 0, right in rounds 1-5, each after a short wait.
  for (let r = 0; r < 6; r++) {
    await guest.post(`/api/game/${id}/player/100034/side/b/start_sync_time`);
    await sleep(30);
    const answer = r === 0 ? wrong(soal[r]) : right(soal[r]);
    await guest.post(`/api/realtime/false/game/${id}/player/100034/side/b/indexsoal/${r}/jawaban/${answer}`);
  }
  const done = await guest.post(`/api/nonrt/game/${id}/player/100034/side/b/save`);

  // Host points: rounds 0-4 at about 20 each = 99 or 100; guest: rounds 1-4 about 19-20, last about 39.
  const g = await env.server.games.get(id);
  const hostPoints = g.result.points.a;
  const guestPoints = g.result.points.b;
  assert.ok(hostPoints >= 95 && hostPoints <= 100, `host ${hostPoints}`);
  assert.ok(guestPoints >= 110 && guestPoints <= 120, `guest ${guestPoints}`);
  assert.equal(g.result.winner, 'b');
  assert.equal(done.h2hScore, '0-1');
  assert.equal(done.total_xp_b, String(guestPoints + 35 + 90));
  assert.equal(done.total_xp_a, String(hostPoints + 35));

  // Reports on both sides, and the stored result as each player sees it.
  const hostMenu = await host.post('/api/loadMainMenuData/100031');
  assert.deepEqual([hostMenu.reports, hostMenu.reportsPlayerIds, hostMenu.reportTopicNames], [[id], ['100034'], ['Bendera Negara']]);
  assert.equal(hostMenu.xpData['Bendera Negara'], String(hostPoints + 35));
  const guestMenu = await guest.post('/api/loadMainMenuData/100034');
  assert.deepEqual(guestMenu.invitations, []);
  assert.deepEqual(guestMenu.fav_topics.map((f) => f.name), ['Bendera Negara']);

  const seenByHost = await host.post(`/api/loadresultdata/player/100031/${id}`);
  assert.deepEqual(
    [seenByHost.player_a_score, seenByHost.player_b_score, seenByHost.head2head_score, seenByHost.player_b_id, seenByHost.total_xp_a],
    [String(hostPoints + 35), String(guestPoints + 125), '0-1', '100034', String(hostPoints + 35)],
  );
  const seenByGuest = await guest.post(`/api/loadresultdata/player/100034/${id}`);
  assert.deepEqual([seenByGuest.player_a_score, seenByGuest.head2head_score, seenByGuest.player_b_id], [String(guestPoints + 125), '1-0', '100031']);

  const info = await host.post('/api/game/player/100031/userinfo/100034');
  assert.deepEqual([info.winCount, info.playCount], [1, 1]);
  // A finished game cannot be refused, cancelled or loaded again.
  assert.equal((await guest.raw(`/api/game/delete/invitation/${id}/player/100034`)).status, 409);
  assert.equal((await guest.raw(`/api/game/cancel/topic/Bendera_Negara/game/${id}/player/100034`)).status, 409);
  assert.equal((await guest.raw(`/api/game/${id}/player/100034/saved`)).status, 409);
});

test('refusing an invitation removes it; only the guest may', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const host = await loggedIn(env.base, '100040');
  const guest = await loggedIn(env.base, '100043');
  const { gameId } = await host.post('/api/game/topic/Geometri/player/100040/name/Doni/opponent/100043/challenge');
  await host.post(`/api/nonrealtime/game/${gameId}/topic/Geometri/host_id/100040/opponent/100043/start`);
  await playRounds(host, gameId, 'a', () => '-');
  await host.post(`/api/nonrt/game/${gameId}/player/100040/side/a/save`);
  assert.equal((await host.raw(`/api/game/delete/invitation/${gameId}/player/100040`)).status, 403);
  // Backing out of the stored game keeps the invitation.
  await guest.post(`/api/game/${gameId}/player/100043/saved`);
  await guest.post(`/api/game/cancel/topic/Geometri/game/${gameId}/player/100043`);
  assert.deepEqual((await guest.post('/api/loadMainMenuData/100043')).invitations, [`game:${gameId}`]);
  await guest.post(`/api/game/delete/invitation/${gameId}/player/100043`);
  assert.deepEqual((await guest.post('/api/loadMainMenuData/100043')).invitations, []);
});

test('the fixed test players "a" and "b" are paired in an asynchronous start', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const a = await loggedIn(env.base, 'a');
  const { gameId } = await a.post('/api/game/topic/Pecahan/player/a/name/Pemain_A./opponent/100001/challenge');
  await a.post(`/api/nonrealtime/game/${gameId}/topic/Pecahan/host_id/a/opponent/b/start`);
  assert.equal((await env.server.games.get(gameId)).sides.b.user, 'b');
});

test('an asynchronous challenge to a bot is played by the bot and reaches the reports', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const host = await loggedIn(env.base, '100046');
  const c = await host.post('/api/game/topic/Olimpiade/player/100046/name/Fikri/opponent/900002/challenge');
  assert.equal(c.waitForOpponent, true, 'a bot is always live');
  // The host plays now instead of waiting.
  await host.post(`/api/game/cancel/topic/Olimpiade/game/${c.gameId}/player/100046`);
  const soal = decompressJson((await host.post(`/api/nonrealtime/game/${c.gameId}/topic/Olimpiade/host_id/100046/opponent/900002/start`)).soal);
  await playRounds(host, c.gameId, 'a', (r) => right(soal[r]));
  await host.post(`/api/nonrt/game/${c.gameId}/player/100046/side/a/save`);
  let menu;
  for (let i = 0; i < 100; i++) {
    menu = await host.post('/api/loadMainMenuData/100046');
    if (menu.reports.length > 0) break;
    await sleep(20);
  }
  assert.deepEqual(menu.reports, [c.gameId]);
  assert.deepEqual(menu.reportsPlayerIds, ['900002']);
  const result = await host.post(`/api/loadresultdata/player/100046/${c.gameId}`);
  assert.match(result.player_b_score, /^[0-9]+$/);
});
