'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Database = require('better-sqlite3');
const { createNonceBook, createRandomHex } = require('../lib/nonce');
const { createStore } = require('../lib/store');
const { testStore, backend } = require('../test-support/harness');
const { getTotalXp, getLevel, titleForXp } = require('../lib/levels');
const { compressJson, decompressJson } = require('../lib/payload');
const { roundPoints } = require('../lib/games');
const { parseArgs, maskedUrl } = require('../lib/config');
const { clientAddress } = require('../lib/address');
const zlib = require('node:zlib');

test('nonce hash is XXH32 with the seed, as libxxhash computes it', async (t) => {
  const store = await testStore();
  t.after(() => store.close());
  const book = await createNonceBook({ seed: 2463534242, store });
  // Reference values from libxxhash's XXH32 with seed 2463534242.
  assert.equal(book.hash(''), 2532433263);
  assert.equal(book.hash('abc'), 1848176215);
  assert.equal(book.hash('4f2a9c'), 23245192);
});

test('nonce check accepts only the hash of one of the last few nonces', async (t) => {
  const store = await testStore();
  t.after(() => store.close());
  const book = await createNonceBook({ seed: 7, window: 3, store });
  const issued = [];
  for (let i = 0; i < 4; i++) issued.push(await book.issue('u'));
  const body = (text) => ({ nonce: String(book.hash(text)) });
  assert.equal(await book.check('u', body(issued[3])), true);
  assert.equal(await book.check('u', body(issued[1])), true);
  assert.equal(await book.check('u', body(issued[0])), false, 'fell out of the window');
  assert.equal(await book.check('other', body(issued[3])), false, 'issued to another user');
  for (const bad of [null, [], {}, { nonce: 5 }, { nonce: '' }, { nonce: '01' }, { nonce: '4294967296' }, { nonce: '-1' }]) {
    assert.equal(await book.check('u', bad), false, JSON.stringify(bad));
  }
  // A book opened again on the same store knows the same window.
  const again = await createNonceBook({ seed: 7, window: 3, store });
  const checks = [];
  for (const i of [0, 1, 3]) checks.push(await again.check('u', body(issued[i])));
  assert.deepEqual(checks, [false, true, true]);
  // Only the window's nonces are kept, newest first.
  assert.equal((await store.get("SELECT recent FROM player_nonces WHERE player_id = 'u'")).recent, issued[3] + issued[2] + issued[1]);
});

test('nonces issued before they were kept in one row still check after the upgrade', { skip: backend !== 'sqlite' && 'the older schema is made here with SQLite' }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-'));
  const file = path.join(dir, 'state.sqlite');
  const migrations = path.join(__dirname, '..', 'migrations', 'sqlite');
  const old = new Database(file);
  for (const name of fs.readdirSync(migrations).filter((n) => n < '007').sort()) old.exec(fs.readFileSync(path.join(migrations, name), 'utf8'));
  old.prepare("INSERT INTO meta (key, value) VALUES ('schema_version', '6') ON CONFLICT (key) DO UPDATE SET value = excluded.value").run();
  const kept = [
    ['u', '00000000000000a1'],
    ['v', '00000000000000b1'],
    ['u', '00000000000000a2'],
    ['v', 'short'],
    ['u', '00000000000000a3'],
  ];
  for (const [player, nonce] of kept) old.prepare('INSERT INTO nonces (player_id, nonce) VALUES (?, ?)').run(player, nonce);
  old.close();

  const store = await createStore({ file });
  t.after(async () => {
    await store.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
  const book = await createNonceBook({ seed: 7, window: 3, store });
  const body = (text) => ({ nonce: String(book.hash(text)) });
  for (const [player, nonce, ok] of [
    ['u', '00000000000000a1', true],
    ['u', '00000000000000a3', true],
    ['v', '00000000000000b1', true],
    ['v', 'short', false],
    ['v', '00000000000000a1', false],
  ]) {
    assert.equal(await book.check(player, body(nonce)), ok, `${player} ${nonce}`);
  }
  const next = await book.issue('u');
  assert.deepEqual(
    await Promise.all(['00000000000000a1', '00000000000000a2', next].map((n) => book.check('u', body(n)))),
    [false, true, true],
    'the oldest leaves the window',
  );
});

test('random hex draws each byte of its block once, across blocks', () => {
  const draw = createRandomHex(20);
  const seen = [];
  for (let i = 0; i < 12; i++) {
    const hex = draw(8);
    assert.match(hex, /^[0-9a-f]{16}$/);
    seen.push(hex);
  }
  assert.equal(new Set(seen).size, seen.length);
  assert.match(draw(64), /^[0-9a-f]{128}$/, 'more than a block at once');
});

test('level curve and rank titles', () => {
  for (const [level, xp] of [[-3, 0], [0, 0], [1, 180], [2, 423], [3, 729]]) assert.equal(getTotalXp(level), xp);
  for (const [xp, level] of [[0, 0], [179, 0], [180, 1], [422, 1], [423, 2], [729, 3]]) assert.equal(getLevel(xp), level);
  for (let xp = 1; xp <= 300000; xp += 7) {
    const l = getLevel(xp);
    assert.ok(getTotalXp(l) <= xp && getTotalXp(l + 1) > xp, `xp ${xp}`);
  }
  assert.deepEqual([0, 180, 729, getTotalXp(6), getTotalXp(10)].map(titleForXp), ['Pemula', 'Pelajar', 'Cendekia', 'Pakar', 'Mahaguru']);
});

test('round points: 2 per second left, 4 in the last round, fraction dropped', () => {
  assert.equal(roundPoints(2, 10 - 7.3), 14);
  assert.equal(roundPoints(5, 10 - 7.3), 29);
  assert.equal(roundPoints(5, 0.1), 39);
  assert.equal(roundPoints(0, 0), 20);
  assert.equal(roundPoints(0, 10), 0);
});

test('compressed payloads are Base64 of a zlib stream of UTF-8 JSON', () => {
  const value = [{ _id: 'x', text: 'Ibu kota Jepang adalah?', img: '', answers: [{ _id: 'y', text: 'Tōkyō', correct: true }] }];
  const text = compressJson(value);
  assert.match(text, /^[A-Za-z0-9+/]+=*$/);
  assert.equal(zlib.inflateSync(Buffer.from(text, 'base64')).toString('utf8'), JSON.stringify(value));
  assert.deepEqual(decompressJson(text), value);
});

test('settings from flags and environment', () => {
  assert.deepEqual(parseArgs(['--port', '0', '--nonce-check', 'off', '--round-grace', '0.5'], { BRENVIA_NONCE_SEED: '42' }), {
    nonceSeed: 42,
    port: 0,
    nonceCheck: false,
    roundTimeoutMs: 10500,
  });
  assert.deepEqual(parseArgs(['--open-dev-login', '--host', '::1', '--wal-limit', '8', '--connections-per-address', '0'], { BRENVIA_PASSWORDS_FILE: '/x/p.json' }), {
    passwordsFile: '/x/p.json',
    openDevLogin: true,
    host: '::1',
    walLimitBytes: 8 * 1024 * 1024,
    socketsPerAddress: 0,
    streamsPerAddress: 0,
  });
  assert.deepEqual(parseArgs(['--behind-proxy', '--player-event-rate', '5', '--nonce-failures', '3']), {
    behindProxy: true,
    playerEventRate: 5,
    playerEventBurst: 60,
    nonceFailuresPerPlayer: 3,
  });
  const refused = [['--port', '70000'], ['--port'], ['--nonce-check', 'maybe'], ['--nonce-seed', '4294967296'], ['--bogus'], ['--message-format', 'xml']];
  refused.push(['--open-dev-login', '--host', '0.0.0.0'], ['--password-cost', '1000'], ['--wal-limit', '0'], ['--player-event-rate', '0'], ['--nonce-failures', 'x']);
  for (const bad of refused) {
    assert.throws(() => parseArgs(bad), Error, bad.join(' '));
  }
  assert.throws(() => parseArgs([], { BRENVIA_NONCE_SEED: 'abc' }));
});

test('URLs in log lines show no password', () => {
  const cases = [
    ['redis://127.0.0.1:6379', 'redis://127.0.0.1:6379'],
    ['redis://:geheim@127.0.0.1:6379', 'redis://:***@127.0.0.1:6379'],
    ['postgres://app:geheim@127.0.0.1:5432/db', 'postgres://app:***@127.0.0.1:5432/db'],
    ['postgres://app@127.0.0.1/db?sslmode=disable&password=geheim', 'postgres://app@127.0.0.1/db?sslmode=disable&password=***'],
  ];
  for (const [url, shown] of cases) assert.equal(maskedUrl(url), shown);
});

test('the client\'s address: X-Forwarded-For only from a loopback peer behind the proxy', () => {
  const cases = [
    // peer, X-Forwarded-For, behind the proxy, address
    ['127.0.0.1', '10.1.2.3', true, '10.1.2.3'],
    ['::ffff:127.0.0.1', '10.9.9.9, 10.1.2.3', true, '10.1.2.3'],
    ['::1', ' 2001:db8::7 ', true, '2001:db8::7'],
    ['127.0.0.1', '10.1.2.3', false, '127.0.0.1'],
    ['10.0.0.5', '10.1.2.3', true, '10.0.0.5'],
    ['127.0.0.1', undefined, true, '127.0.0.1'],
    ['127.0.0.1', 'unknown, <script>', true, '127.0.0.1'],
    [undefined, undefined, false, '?'],
  ];
  for (const [peer, forwarded, behindProxy, address] of cases) {
    assert.equal(clientAddress(peer, forwarded, { behindProxy }), address, `${peer} ${forwarded} ${behindProxy}`);
  }
});
