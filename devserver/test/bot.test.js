'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, loggedIn, Channel, decompressJson, sleep } = require('../test-support/harness');

test('a live match against a bot, played through the channel', async (t) => {
  const env = await startServer({ botDelayScale: 0.005 });
  t.after(() => env.stop());
  const host = await loggedIn(env.base, '100002');
  const c = await host.post('/api/game/topic/Sepak_Bola/player/100002/name/Siti/opponent/900001/challenge');
  assert.equal(c.waitForOpponent, true);
  const id = c.gameId;
  const a = Channel.of(host, id);
  t.after(() => a.close());
  await a.connected();
  const ids = { userId: '100002', side: 'a', gameId: id };
  a.emit('joinGame', ids);
  await a.take('confirm_start_game');
  a.emit('confirmStartGame', ids);
  const load = await a.take('load_game_data');
  assert.equal(load['id-b'], '900001');
  const soal = decompressJson(load.soal);
  a.emit('startGame', ids);
  await a.take('start_game');

  let botRight = 0;
  for (let r = 0; r < 6; r++) {
    const from = a.messages.length;
    a.emit('startSyncTime', { side: 'a', gameId: id });
    const botAnswer = await a.take('sync_jawaban', from);
    assert.equal(botAnswer.isHost, false);
    assert.ok(botAnswer.time > 0);
    const q = soal[r];
    const chosen = q.answers.find((x) => x.text === botAnswer.jawaban);
    assert.ok(chosen, 'the bot answers with the text of one of the answers');
    if (chosen.correct) botRight += 1;
    await host.post(`/api/realtime/true/game/${id}/player/100002/side/a/indexsoal/${r}/jawaban/-`);
    await a.take('continue_game', from);
  }
  const from = a.messages.length;
  await host.post(`/api/rt/game/${id}/player/100002/side/a/save`);
  const saved = await a.take('game_saved', from);
  const g = await env.server.games.get(id);
  assert.equal(g.status, 'finished');
  assert.equal(g.result.points.a, 0);
  assert.equal(saved.h2hScore, g.result.points.b > 0 ? '0-1' : '0-0');
  assert.ok(botRight >= 0 && botRight <= 6);
  await sleep(10);
});
