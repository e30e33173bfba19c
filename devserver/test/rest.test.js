'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, Player, loggedIn, decompressJson } = require('../test-support/harness');

test('game server endpoints', async (t) => {
  const env = await startServer();
  t.after(() => env.stop());
  const { base } = env;

  await t.test('health and unknown routes answer JSON', async () => {
    assert.equal((await fetch(`${base}/health`)).status, 200);
    const r = await fetch(`${base}/api/nothing/here`, { method: 'POST' });
    assert.equal(r.status, 404);
    assert.deepEqual(await r.json(), { error: 'unknown endpoint' });
  });

  await t.test('login checks the access token and the registration id', async () => {
    const p = new Player(base, '100002');
    await p.devLogin();
    const other = new Player(base, '100003');
    await other.devLogin();
    const cases = [
      [`/api/login/user/100002/token/not-a-token/regid/null`, 403],
      [`/api/login/user/100002/token/${other.token}/regid/null`, 403],
      [`/api/login/user/100002/token/${p.token}/regid/xyz`, 400],
      [`/api/login/user/100002/token/${p.token}/regid/0123456789ABCDEF0123456789ABCDEF`, 400],
      [`/api/login/user/bad%20id/token/${p.token}/regid/null`, 400],
    ];
    for (const [path, status] of cases) {
      const r = await p.raw(path, { nonce: false });
      assert.equal(r.status, status, path);
      assert.equal(typeof r.json.error, 'string');
    }
    const ok = await p.login();
    assert.equal(ok.isSuccess, true);
    // A registration id the client made is taken before the push server has seen it.
    const clientMade = 'fedcba9876543210fedcba9876543210';
    assert.equal((await p.login(clientMade)).isSuccess, true);
    assert.deepEqual((await env.server.push.registrationsOf('100002')), [clientMade]);
    assert.equal(ok.pangkat, 'Pemula');
    assert.equal(typeof ok.nonce, 'string');
    assert.ok(ok.internalAds.length > 0);
    for (const ad of ok.internalAds) {
      assert.match(ad.index, /^[0-9]+$/);
      const [img, link] = ad.url.split('@');
      assert.equal((await fetch(img)).headers.get('content-type'), 'image/png');
      assert.equal((await fetch(link)).status, 200);
    }
  });

  await t.test('nonce: missing, stale or forged nonces are refused with 403', async () => {
    const p = await loggedIn(base, '100004');
    const path = `/api/loadMainMenuData/100004`;
    assert.equal((await p.raw(path, { body: '' })).status, 403);
    assert.equal((await p.raw(path, { body: '{"nonce":"12345"}' })).status, 403);
    const r = await p.raw(path, { body: '{"nonce":' });
    assert.equal(r.status, 400);
    assert.doesNotMatch(r.text, /at .*\.js/);
    assert.equal((await p.raw(path)).status, 200);
    // One of the last few nonces still counts: a reply lost on the way does not lock the player out.
    const kept = p.nonceSource;
    await p.post(path);
    await p.post(path);
    p.nonceSource = kept;
    assert.equal((await p.raw(path)).status, 200);
    const stranger = new Player(base, '100005');
    assert.equal((await stranger.raw(path.replace('100004', '100005'))).status, 403, 'not logged in');
  });

  await t.test('nonce guessing is throttled per player', async () => {
    const p = await loggedIn(base, '100006');
    const path = '/api/loadMainMenuData/100006';
    const statuses = [];
    for (let guess = 0; guess < 32; guess++) statuses.push((await p.raw(path, { body: `{"nonce":"${guess}"}` })).status);
    assert.deepEqual([statuses[0], statuses[29], statuses[30], statuses[31]], [403, 403, 429, 429]);
    assert.equal((await p.raw(path)).status, 429, 'even the right nonce waits for the window to end');
    const other = await loggedIn(base, '100007');
    assert.equal((await other.raw('/api/loadMainMenuData/100007')).status, 200, 'another player is not held up');
  });

  await t.test('main menu', async () => {
    const p = await loggedIn(base, '100007');
    const m = await p.post('/api/loadMainMenuData/100007');
    assert.equal(typeof m.promo_topic.judul, 'string');
    assert.ok(m.promo_topic.subtopics.every((s) => typeof s.name === 'string' && typeof s.icon === 'string'));
    assert.equal(typeof m.promo_banner.img, 'string');
    for (const key of ['invitations', 'invitationPlayerIds', 'invitationTopicNames', 'reports', 'reportsPlayerIds', 'reportTopicNames', 'fav_topics']) {
      assert.deepEqual(m[key], [], key);
    }
    assert.ok(m.all_topics.length >= 6);
    for (const topic of m.all_topics) {
      assert.equal((await fetch(`${base}/brenvia/icon_topic/${topic.icon}`)).status, 200);
    }
    assert.equal(m.xpData['Tata Surya'], '0');
    assert.ok(m.sub_topic_info.some((s) => s.name === 'Tata Surya' && typeof s.info === 'string'));
    for (const v of Object.values(m.mainMenuColor)) assert.match(v, /^[0-9]{1,3},[0-9]{1,3},[0-9]{1,3}$/);
  });

  await t.test('subtopics, ranking and player info, with decoded path values', async () => {
    const p = await loggedIn(base, '100008');
    for (const topic of ['Sains', 'S%61ins']) {
      const s = await p.post(`/api/player/100008/subtopics/${topic}`);
      assert.deepEqual(s.topics.tags, ['Tata Surya', 'Tubuh Manusia', 'Warna dan Cahaya']);
      for (const key of ['banner', 'name', 'icon', 'bgScreenColor', 'bgPanelColor', 'link']) assert.equal(typeof s.topics[key], 'string');
    }
    const rank = await p.post('/api/rank/player/100008/Tata_Surya');
    assert.ok(rank.size > 0, 'bots are ranked');
    for (let i = 0; i < rank.size; i++) assert.match(rank[String(i)].score, /^[0-9]+$/);
    const scores = Array.from({ length: rank.size }, (_, i) => Number(rank[String(i)].score));
    assert.deepEqual(scores, [...scores].sort((x, y) => y - x));
    const bot = await p.post(`/api/game/player/100008/userinfo/${rank['0'].id}`);
    assert.ok(bot.playCount > 0 && bot.totalLevel >= 0);
    assert.equal(Object.keys(bot.favTopicData).length, 5);
    for (const fav of Object.values(bot.favTopicData)) assert.match(fav.xp, /^[0-9]+$/);
    const me = await p.post('/api/game/player/100008/userinfo/100008');
    assert.deepEqual([me.winCount, me.playCount, me.totalLevel, me.favTopicData], [0, 0, 0, {}]);
  });

  await t.test('bad path values get a 4xx JSON error and never a stack trace', async () => {
    const p = await loggedIn(base, '100010');
    const cases = [
      ['/api/player/100010/subtopics/Astrologi', 404],
      ['/api/player/100010/subtopics/%E0%A4%A', 400],
      ['/api/rank/player/100010/Tidak_Ada', 404],
      ['/api/game/player/100010/userinfo/999999999', 404],
      ['/api/game/player/100010/userinfo/..%2F..%2Fetc', 400],
      ['/api/game/topic/Tata_Surya/player/100010/name/Budi/opponent/100010/challenge', 400],
      ['/api/game/topic/Tata_Surya/player/100010/name/Budi/opponent/nobody/challenge', 404],
      ['/api/game/topic/Tata_Surya/player/100010/name/%00/opponent/100001/challenge', 400],
      ['/api/game/abc/player/100010/saved', 400],
      ['/api/game/424242/player/100010/saved', 404],
      ['/api/realtime/maybe/game/1/player/100010/side/a/indexsoal/0/jawaban/-', 400],
      ['/api/realtime/false/game/1/player/100010/side/c/indexsoal/0/jawaban/-', 400],
      ['/api/realtime/false/game/1/player/100010/side/a/indexsoal/9/jawaban/-', 400],
      ['/api/realtime/false/game/1/player/100010/side/a/indexsoal/0/jawaban/zz', 400],
      ['/api/loadresultdata/player/100010/77777', 404],
      ['/api/game/delete/invitation/77777/player/100010', 404],
    ];
    for (const [path, status] of cases) {
      const r = await p.raw(path);
      assert.equal(r.status, status, path);
      assert.equal(typeof r.json.error, 'string', path);
      assert.doesNotMatch(r.text, /\.js:\d+/, path);
    }
  });

  await t.test('challenge, cancel and the games of other players', async () => {
    const host = await loggedIn(base, '100011');
    const guest = await loggedIn(base, '100014');
    const stranger = await loggedIn(base, '100017');
    const c = await host.post('/api/game/topic/Tata_Surya/player/100011/name/Agus_S./opponent/100014/challenge');
    assert.deepEqual([c.side, c.waitForOpponent, c.pangkatLawan], ['a', false, 'Pemula']);
    assert.match(c.gameId, /^[0-9]+$/);
    const id = c.gameId;
    // Someone else's game is not theirs to start, load, cancel or answer.
    assert.equal((await stranger.raw(`/api/nonrealtime/game/${id}/topic/Tata_Surya/host_id/100017/opponent/100014/start`)).status, 403);
    assert.equal((await stranger.raw(`/api/game/cancel/topic/Tata_Surya/game/${id}/player/100017`)).status, 403);
    assert.equal((await guest.raw(`/api/game/${id}/player/100014/saved`)).status, 409, 'host has not played');
    assert.equal((await host.raw(`/api/nonrealtime/game/${id}/topic/Geometri/host_id/100011/opponent/100014/start`)).status, 400);
    assert.equal((await host.raw(`/api/nonrealtime/game/${id}/topic/Tata_Surya/host_id/100011/opponent/100017/start`)).status, 400);
    await host.post(`/api/game/cancel/topic/Tata_Surya/game/${id}/player/100011`);
    // Play now after a cancel: the same game continues asynchronously.
    const s = await host.post(`/api/nonrealtime/game/${id}/topic/Tata_Surya/host_id/100011/opponent/100014/start`);
    const soal = decompressJson(s.soal);
    assert.equal(soal.length, 6);
    for (const q of soal) {
      assert.deepEqual(Object.keys(q).sort(), ['_id', 'answers', 'img', 'text']);
      for (const a of q.answers) assert.deepEqual(Object.keys(a).sort(), ['_id', 'correct', 'text']);
    }
    assert.equal((await host.raw(`/api/nonrt/game/${id}/player/100011/side/a/save`)).status, 409, 'rounds are not played');
    assert.equal((await host.raw(`/api/rt/game/${id}/player/100011/side/a/save`)).status, 400, 'not a live game');
    assert.equal((await host.raw(`/api/realtime/true/game/${id}/player/100011/side/a/indexsoal/0/jawaban/-`)).status, 400);
    assert.equal((await host.raw(`/api/realtime/false/game/${id}/player/100011/side/b/indexsoal/0/jawaban/-`)).status, 403);
    assert.equal((await host.raw(`/api/realtime/false/game/${id}/player/100011/side/a/indexsoal/1/jawaban/-`)).status, 409, 'out of order');
    const wrongQuestion = soal[1].answers[0]._id;
    assert.equal((await host.raw(`/api/realtime/false/game/${id}/player/100011/side/a/indexsoal/0/jawaban/${wrongQuestion}`)).status, 400);
  });

  await t.test('nonce check can be switched off', async () => {
    const env2 = await startServer({ nonceCheck: false });
    try {
      const p = await loggedIn(env2.base, '100020');
      assert.equal((await p.raw('/api/loadMainMenuData/100020', { body: '' })).status, 200);
    } finally {
      await env2.stop();
    }
  });
});
