'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, Channel, livePush, decompressJson } = require('../test-support/harness');

// A live challenge: the guest has an open push stream; so does the host, for the pushes about
// the game that follow.
async function liveChallenge(env, hostId, guestId, topic) {
  const host = new Player(env.base, hostId);
  const hostPush = await livePush(host, env.push);
  const guest = new Player(env.base, guestId);
  const guestPush = await livePush(guest, env.push);
  const c = await host.post(`/api/game/topic/${topic}/player/${hostId}/name/Budi_S./opponent/${guestId}/challenge`);
  assert.equal(c.waitForOpponent, true);
  return { host, guest, hostPush, guestPush, id: c.gameId };
}

async function join(channel, ids) {
  await channel.connected();
  channel.emit('joinGame', ids);
  await channel.take('confirm_start_game');
}

test('a declined challenge is told to its host, who may play it now for the guest to find later', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { host, guest, hostPush, guestPush, id } = await liveChallenge(env, '100041', '100044', 'Geometri');
  t.after(() => {
    hostPush.close();
    guestPush.close();
  });
  const ids = { userId: '100041', side: 'a', gameId: id };
  const a = Channel.of(host, id);
  t.after(() => a.close());
  await join(a, ids);
  a.emit('startGame', ids);

  const stranger = new Player(env.base, '100047');
  await stranger.login();
  assert.equal((await stranger.raw(`/api/game/decline/${id}/player/100047`)).status, 403);
  assert.equal((await host.raw(`/api/game/decline/${id}/player/100041`)).status, 403, 'the host does not decline');

  assert.equal((await guest.post(`/api/game/decline/${id}/player/100044`)).success, true);
  await a.take('challenge_declined');
  assert.equal((await guest.post(`/api/game/decline/${id}/player/100044`)).success, true, 'twice changes nothing');
  assert.equal(a.messages.filter((m) => m.action === 'challenge_declined').length, 1);

  // A host that joins after the decline hears of it at once; the guest can no longer join.
  const late = Channel.of(host, id);
  t.after(() => late.close());
  await join(late, ids);
  await late.take('challenge_declined');
  const b = Channel.of(guest, id, { reconnection: false });
  t.after(() => b.close());
  await assert.rejects(b.connected(), /game is cancelled/);

  // Play now: the same game as an asynchronous one; its save is the guest's turn, pushed.
  await host.post(`/api/game/cancel/topic/Geometri/game/${id}/player/100041`);
  const soal = decompressJson((await host.post(`/api/nonrealtime/game/${id}/topic/Geometri/host_id/100041/opponent/100044/start`)).soal);
  for (let r = 0; r < 6; r++) {
    await host.post(`/api/game/${id}/player/100041/side/a/start_sync_time`);
    await host.post(`/api/realtime/false/game/${id}/player/100041/side/a/indexsoal/${r}/jawaban/${soal[r].answers[0]._id}`);
  }
  await host.post(`/api/nonrt/game/${id}/player/100041/side/a/save`);
  const turn = await guestPush.next(2);
  assert.deepEqual(turn, { action: 'turn', game_id: id, userIdLawan: '100041', topicName: 'Geometri' });
  assert.deepEqual((await guest.post('/api/loadMainMenuData/100044')).invitations, [`game:${id}`]);

  // The guest's play ends it: both are told of the result.
  await guest.post(`/api/game/${id}/player/100044/saved`);
  for (let r = 0; r < 6; r++) {
    await guest.post(`/api/game/${id}/player/100044/side/b/start_sync_time`);
    await guest.post(`/api/realtime/false/game/${id}/player/100044/side/b/indexsoal/${r}/jawaban/-`);
  }
  await guest.post(`/api/nonrt/game/${id}/player/100044/side/b/save`);
  const result = { action: 'result', game_id: id, topicName: 'Geometri' };
  assert.deepEqual(await hostPush.next(1), result);
  assert.deepEqual(await guestPush.next(3), result);
});

test('joining a withdrawn challenge is refused with a text the client reads', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  for (const withdraw of ['cancel', 'play now']) {
    const { host, guest, hostPush, guestPush, id } = await liveChallenge(env, '100051', '100054', 'Geometri');
    hostPush.close();
    guestPush.close();
    await host.post(`/api/game/cancel/topic/Geometri/game/${id}/player/100051`);
    if (withdraw === 'play now') await host.post(`/api/nonrealtime/game/${id}/topic/Geometri/host_id/100051/opponent/100054/start`);
    const b = Channel.of(guest, id, { reconnection: false });
    await assert.rejects(b.connected(), /game is cancelled/, withdraw);
    b.close();
    // Declining it afterwards is no fault either: the popup may still have been up.
    const late = await guest.raw(`/api/game/decline/${id}/player/100054`);
    assert.equal(late.status, withdraw === 'cancel' ? 200 : 409, withdraw);
    // Nobody else learns that the game exists.
    const other = new Player(env.base, '100057');
    await other.login();
    const probe = Channel.of(other, id, { reconnection: false });
    await assert.rejects(probe.connected(), /not a player of this game/);
    probe.close();
  }
});

test('a bot is shown with the title of its level in the subtopic it plays', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { users, catalogue } = env.server;
  const bot = await users.get(env.server.graph.testUsers.list.find((u) => u.bot).id);
  const sub = catalogue.subtopics()[0].name;
  assert.equal(await users.title(bot.id), 'Mahaguru', 'seeded with XP in every subtopic');
  assert.notEqual(await users.titleIn(bot.id, sub), 'Mahaguru');
  const person = new Player(env.base, '100061');
  await person.login();
  assert.equal(await users.titleIn('100061', sub), await users.title('100061'));
  const c = await person.post(`/api/game/topic/${sub.replace(/ /g, '_')}/player/100061/name/Budi_S./opponent/${bot.id}/challenge`);
  assert.equal(c.pangkatLawan, await users.titleIn(bot.id, sub));
});
