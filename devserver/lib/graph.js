'use strict';
// Graph API emulation for the test users: profiles, pictures, friends with paging, invitable
// friends, permissions, app requests, and a development login that issues access tokens.
const crypto = require('node:crypto');
const fs = require('node:fs');
const express = require('express');
const { GraphError } = require('./errors');
const { clientAddress } = require('./address');
const { hashPassword, verifyPassword, readSeedFile, validPassword } = require('./passwords');

const KNOWN_PERMISSIONS = new Set(['public_profile', 'user_friends', 'user_location', 'publish_actions', 'email']);
const USER_ID = /^[A-Za-z0-9_.-]{1,64}$/;

const oauthMissing = () => new GraphError(400, 104, 'OAuthException', 'An access token is required to request this resource.');
const wrongLogin = () => new GraphError(401, 190, 'OAuthException', 'The user id or the password is wrong.');
const tooManyFailures = () => new GraphError(429, 17, 'OAuthException', 'Too many failed logins; try again later.');
const oauthInvalid = () => new GraphError(400, 190, 'OAuthException', 'Invalid OAuth access token.');
const badParam = (msg) => new GraphError(400, 100, 'OAuthException', `(#100) ${msg}`);
const noObject = (id) =>
  new GraphError(400, 100, 'GraphMethodException', `Unsupported get request. Object with ID '${id}' does not exist.`);

function loadTestUsers(file) {
  const raw = JSON.parse(fs.readFileSync(file, 'utf8'));
  const list = [];
  const check = (u, kind) => {
    for (const key of ['id', 'first_name', 'last_name']) {
      if (typeof u[key] !== 'string' || u[key] === '') throw new Error(`test users: ${kind} needs "${key}"`);
    }
    if (!USER_ID.test(u.id)) throw new Error(`test users: bad id ${u.id}`);
  };
  for (const u of raw.users) {
    check(u, 'user');
    list.push({ ...u, bot: false, fixed: false });
  }
  for (const u of raw.bots) {
    check(u, 'bot');
    list.push({ ...u, plays: true, bot: true, fixed: false });
  }
  for (const u of raw.fixed) {
    check(u, 'fixed player');
    list.push({ ...u, plays: true, bot: false, fixed: true });
  }
  const byId = new Map(list.map((u) => [u.id, u]));
  if (byId.size !== list.length) throw new Error('test users: repeated id');
  if (!byId.has(raw.main)) throw new Error('test users: the main user is missing');
  return { list, byId, main: raw.main, pictures: raw.pictures };
}

// "id,name,picture.width(86).height(86)" -> [{ name, mods: { width: "86", height: "86" } }]
function parseFields(text) {
  if (typeof text !== 'string' || text.length > 500) throw badParam('fields must be a list of field names');
  const out = [];
  for (const part of text.split(',')) {
    const item = part.trim();
    if (item === '') continue;
    const m = /^([a-z_]+)((?:\.[a-z_]+\([0-9a-z_]{1,16}\))*)$/.exec(item);
    if (!m) throw badParam(`Unknown fields syntax: ${item.slice(0, 40)}`);
    const mods = {};
    for (const mm of m[2].matchAll(/\.([a-z_]+)\(([0-9a-z_]+)\)/g)) mods[mm[1]] = mm[2];
    out.push({ name: m[1], mods });
  }
  return out;
}

function pictureSize(value, fallback) {
  if (value === undefined) return fallback;
  if (typeof value !== 'string' || !/^[0-9]{1,4}$/.test(value) || Number(value) < 1 || Number(value) > 2048) {
    throw badParam('picture width and height must be 1 to 2048');
  }
  return Number(value);
}

function createGraph({ dataFile, users, store, hub, publicBase, options, now = Date.now }) {
  const testUsers = loadTestUsers(dataFile);
  // Tokens are kept as SHA-256 digests, each with its user, permissions and expiry.
  const sql = {
    addToken: 'INSERT INTO tokens (digest, player_id, permissions, expires_at) VALUES (?, ?, ?, ?)',
    token: 'SELECT player_id, permissions, expires_at FROM tokens WHERE digest = ?',
    pruneTokens: 'DELETE FROM tokens WHERE expires_at < ?',
    granted: 'SELECT permissions FROM grants WHERE player_id = ?',
    grant: 'INSERT INTO grants (player_id, permissions) VALUES (?, ?) ON CONFLICT (player_id) DO UPDATE SET permissions = excluded.permissions',
    hasGrant: 'SELECT 1 AS x FROM grants WHERE player_id = ?',
    latestToken: 'SELECT max(expires_at) AS until FROM tokens WHERE player_id = ? AND expires_at >= ?',
    password: 'SELECT hash FROM passwords WHERE player_id = ?',
    setPassword: 'INSERT INTO passwords (player_id, hash) VALUES (?, ?) ON CONFLICT (player_id) DO UPDATE SET hash = excluded.hash',
    seedDigest: "SELECT value FROM meta WHERE key = 'password_seed'",
    setSeedDigest: "INSERT INTO meta (key, value) VALUES ('password_seed', ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
    dropOldTokens: `DELETE FROM tokens WHERE player_id = ? AND digest NOT IN
      (SELECT digest FROM tokens WHERE player_id = ? ORDER BY expires_at DESC LIMIT ?)`,
  };
  // Failed logins are counted over all server processes.
  const playerFailures = hub.sharedWindow('login-player', { limit: options.loginFailuresPerPlayer, windowMs: options.loginWindowMs, now });
  const addressFailures = hub.sharedWindow('login-address', { limit: options.loginFailuresPerAddress, windowMs: options.loginWindowMs, now });
  // Compared with when the player has no password, so a wrong id costs the same time as a wrong password.
  let decoyHash = null;
  const inviteKey = crypto.randomBytes(16);
  let requestCounter = 0;

  const digest = (token) => crypto.createHash('sha256').update(token).digest('hex');
  const index = new Map(testUsers.list.map((u, i) => [u.id, i]));

  function pictureUrl(u) {
    const n = (index.get(u.id) % testUsers.pictures.profiles) + 1;
    return `${publicBase()}/brenvia/fb/fb_profile_${String(n).padStart(2, '0')}.png`;
  }
  function coverUrl(u) {
    const n = (index.get(u.id) % testUsers.pictures.covers) + 1;
    return `${publicBase()}/brenvia/fb/fb_cover_${String(n).padStart(2, '0')}.png`;
  }

  async function plays(u) {
    return Boolean(u.plays || (await users.exists(u.id)) || (await store.get(sql.hasGrant, [u.id])));
  }

  // The test users of the list who play (or have granted the game access): a set of ids.
  async function playing(list) {
    const out = new Set();
    for (const u of list) if (await plays(u)) out.add(u.id);
    return out;
  }

  // A new token of the user, kept as its digest; expired ones and those beyond the player's
  // latest `tokensPerPlayer` go on the way. Bots play inside the server and get none.
  async function issueToken(userId, permissions) {
    const u = testUsers.byId.get(userId);
    if (u && u.bot) throw new Error(`${userId} is a bot: bots get no token`);
    const token = 'EAAD' + crypto.randomBytes(24).toString('base64url');
    await store.tx(async () => {
      await store.run(sql.pruneTokens, [now()]);
      await store.run(sql.addToken, [digest(token), userId, permissions, now() + options.tokenLifetimeMs]);
      await store.run(sql.dropOldTokens, [userId, userId, options.tokensPerPlayer]);
    });
    return token;
  }

  // The seed file's passwords become the players' hashes; an unchanged file is not hashed again.
  async function seedPasswords() {
    decoyHash = await hashPassword(crypto.randomBytes(12).toString('base64url'), options.passwordCost);
    if (!options.passwordsFile) return;
    const people = testUsers.list.filter((u) => !u.bot).map((u) => u.id);
    const { text, passwords } = readSeedFile(options.passwordsFile, people);
    const fileDigest = crypto.createHash('sha256').update(`${options.passwordCost}\n${text}`).digest('hex');
    const row = await store.get(sql.seedDigest);
    if (row && row.value === fileDigest) return;
    const entries = [...passwords].filter(([id]) => {
      const u = testUsers.byId.get(id);
      return USER_ID.test(id) && !(u && u.bot);
    });
    const hashes = await Promise.all(entries.map(([, password]) => hashPassword(password, options.passwordCost)));
    await store.tx(async () => {
      for (let i = 0; i < entries.length; i++) await store.run(sql.setPassword, [entries[i][0], hashes[i]]);
      await store.run(sql.setSeedDigest, [fileDigest]);
    });
  }

  // Whether the password is the player's; failures count against the player and the address.
  async function checkPassword(userId, password, address) {
    if ((await playerFailures.blocked(userId)) || (await addressFailures.blocked(address))) return 'throttled';
    const row = testUsers.byId.has(userId) ? await store.get(sql.password, [userId]) : null;
    const ok = await verifyPassword(password, row ? row.hash : decoyHash);
    if (ok && row) {
      await playerFailures.clear(userId);
      return 'ok';
    }
    await playerFailures.fail(userId);
    await addressFailures.fail(address);
    return 'wrong';
  }

  // The live token's { userId, permissions } or null.
  async function tokenEntry(token) {
    if (typeof token !== 'string' || token === '') return null;
    const row = await store.get(sql.token, [digest(token)]);
    if (!row || row.expires_at < now()) return null;
    return { userId: row.player_id, permissions: new Set(row.permissions.split(',')) };
  }

  function friendsOf(id) {
    const u = testUsers.byId.get(id);
    if (!u) return [];
    const others = testUsers.list.filter((x) => x.id !== id && !x.fixed);
    if (id === testUsers.main) return others;
    const regular = testUsers.list.filter((x) => !x.bot && !x.fixed && x.id !== testUsers.main);
    if (u.fixed) return others.filter((x) => x.bot || regular.slice(0, 8).includes(x));
    if (u.bot) return others.filter((x) => x.id === testUsers.main);
    const i = regular.findIndex((x) => x.id === id);
    const near = regular.filter((x, j) => x.id !== id && Math.abs(j - i) <= 3);
    return others.filter((x) => x.id === testUsers.main || x.bot || near.includes(x));
  }

  function inviteToken(ownerId, friendId) {
    return 'AVi' + crypto.createHmac('sha256', inviteKey).update(`${ownerId}|${friendId}`).digest('base64url').slice(0, 24);
  }

  // The players among `people` who consented to show their city (the permission granted at one
  // of their logins), read only when the fields ask for a location.
  async function locationConsent(people, fields) {
    const ids = fields.some((f) => f.name === 'location') ? people.filter((u) => !u.bot).map((u) => u.id) : [];
    if (ids.length === 0) return new Set();
    const rows = await store.all(`SELECT player_id, permissions FROM grants WHERE player_id IN (${ids.map(() => '?').join(', ')})`, ids);
    return new Set(rows.filter((r) => r.permissions.split(',').includes('user_location')).map((r) => r.player_id));
  }

  // The player's own city needs the token's permission; another player's city, that player's
  // consent. Bots are the server's own.
  function sharesLocation(u, viewer, consenting) {
    if (viewer.userId === u.id) return viewer.permissions.has('user_location');
    return u.bot || consenting.has(u.id);
  }

  function describe(u, fields, viewer, consenting) {
    const out = {};
    for (const { name, mods } of fields) {
      switch (name) {
        case 'id':
          out.id = u.id;
          break;
        case 'name':
          out.name = `${u.first_name} ${u.last_name}`;
          break;
        case 'first_name':
          out.first_name = u.first_name;
          break;
        case 'last_name':
          out.last_name = u.last_name;
          break;
        case 'location':
          if (u.city && sharesLocation(u, viewer, consenting)) out.location = { id: `loc_${u.id}`, name: u.city };
          break;
        case 'cover':
          if (!u.fixed) out.cover = { id: `cover_${u.id}`, offset_y: 0, source: coverUrl(u) };
          break;
        case 'picture': {
          const width = pictureSize(mods.width, 50);
          const height = pictureSize(mods.height, width);
          if (!u.fixed) out.picture = { data: { height, width, is_silhouette: false, url: pictureUrl(u) } };
          break;
        }
        default:
          throw badParam(`Tried accessing nonexisting field (${name})`);
      }
    }
    out.id = u.id;
    return out;
  }

  async function viewerOf(req) {
    let token = null;
    const header = req.get('authorization');
    if (typeof header === 'string') {
      const m = /^(?:Bearer|OAuth)\s+(\S+)$/i.exec(header);
      if (m) token = m[1];
    }
    if (token === null && typeof req.query.access_token === 'string') token = req.query.access_token;
    if (token === null && req.body && typeof req.body.access_token === 'string') token = req.body.access_token;
    if (token === null || token === '') throw oauthMissing();
    const entry = await tokenEntry(token);
    if (!entry) throw oauthInvalid();
    return entry;
  }

  function subject(req, viewer) {
    const id = req.params.id;
    if (id === undefined || id === 'me') return testUsers.byId.get(viewer.userId);
    if (!USER_ID.test(id)) throw noObject('?');
    const u = testUsers.byId.get(id);
    // The fixed test players have no profile for anyone but themselves.
    if (!u || (u.fixed && u.id !== viewer.userId)) throw noObject(id);
    return u;
  }

  function intParam(value, fallback, max) {
    if (value === undefined) return fallback;
    if (typeof value !== 'string' || !/^[0-9]{1,6}$/.test(value)) throw badParam('limit and offset must be whole numbers');
    return Math.min(Number(value), max);
  }

  function page(req, list, { cursorParam, path, extra }) {
    const limit = Math.max(1, intParam(req.query.limit, 25, 5000));
    let start = intParam(req.query.offset, 0, 1e6);
    const after = req.query[cursorParam];
    if (after !== undefined) {
      if (typeof after !== 'string') throw badParam(`${cursorParam} must be a text`);
      const i = list.findIndex((x) => x.cursor === after);
      if (i === -1) throw badParam(`${cursorParam} is not in this list`);
      start = i + 1;
    }
    const size = Math.min(limit, options.graphPageSize);
    const slice = list.slice(start, start + size);
    const body = { data: slice.map((x) => x.item), paging: {}, summary: { total_count: list.length } };
    if (slice.length > 0) {
      body.paging.cursors = { before: slice[0].cursor, after: slice[slice.length - 1].cursor };
    }
    const nextStart = start + slice.length;
    if (nextStart < list.length && slice.length > 0) {
      const q = new URLSearchParams({ ...extra, limit: String(size), offset: String(nextStart) });
      q.set(cursorParam, slice[slice.length - 1].cursor);
      body.paging.next = `${publicBase()}/graph${path}?${q.toString()}`;
    }
    return body;
  }

  const router = express.Router();
  router.use(express.json({ limit: '8kb', strict: false }));
  router.use(express.urlencoded({ extended: false, limit: '8kb' }));

  // Development login: a token for a test user with the permissions asked for (and those
  // granted before), as the login dialog would give.
  router.post('/dev/login', async (req, res) => {
    const body = req.body && typeof req.body === 'object' ? req.body : {};
    const userId = body.user_id;
    if (typeof userId !== 'string' || !USER_ID.test(userId)) throw badParam('user_id must be a user id');
    const asked = body.permissions === undefined ? '' : body.permissions;
    if (typeof asked !== 'string' || asked.length > 300) throw badParam('permissions must be a comma-separated text');
    const u = testUsers.byId.get(userId);
    if (u && u.bot) throw new GraphError(403, 10, 'OAuthException', 'A bot plays inside the server; it has no login.');
    if (!options.openDevLogin || body.password !== undefined) {
      if (!validPassword(body.password)) throw badParam('password must be a text of 1 to 256 characters');
      const address = clientAddress(req.socket.remoteAddress, req.get('x-forwarded-for'), options);
      const outcome = await checkPassword(userId, body.password, address);
      if (outcome === 'throttled') {
        res.set('Retry-After', String(Math.max(await playerFailures.retryAfter(userId), await addressFailures.retryAfter(address))));
        throw tooManyFailures();
      }
      if (outcome !== 'ok') throw wrongLogin();
    } else if (!u) {
      throw wrongLogin();
    }
    const row = await store.get(sql.granted, [userId]);
    const set = new Set(row ? row.permissions.split(',') : ['public_profile']);
    for (const p of asked.split(',').map((x) => x.trim()).filter(Boolean)) {
      if (!KNOWN_PERMISSIONS.has(p)) throw badParam(`Invalid scope: ${p.slice(0, 40)}`);
      set.add(p);
    }
    const permissions = [...set].join(',');
    const token = await store.tx(async () => {
      await store.run(sql.grant, [userId, permissions]);
      return issueToken(userId, permissions);
    });
    res.json({ access_token: token, token_type: 'bearer', expires_in: Math.floor(options.tokenLifetimeMs / 1000), user_id: userId, permissions });
  });

  router.get('/dev/users', async (req, res) => {
    res.json({
      data: await (async () => {
        const players = await playing(testUsers.list);
        return testUsers.list.map((u) => ({ id: u.id, name: `${u.first_name} ${u.last_name}`, bot: u.bot, plays: players.has(u.id) }));
      })(),
    });
  });

  router.get('/me/permissions', async (req, res) => {
    const viewer = await viewerOf(req);
    res.json({ data: [...viewer.permissions].map((permission) => ({ permission, status: 'granted' })) });
  });

  router.get('/me/friends', async (req, res) => {
    const viewer = await viewerOf(req);
    const fields = parseFields(typeof req.query.fields === 'string' ? req.query.fields : 'id,name');
    if (!viewer.permissions.has('user_friends')) {
      res.json({ data: [], summary: { total_count: 0 } });
      return;
    }
    const all = friendsOf(viewer.userId);
    const players = await playing(all);
    const friends = all.filter((u) => players.has(u.id));
    const consenting = await locationConsent(friends, fields);
    const list = friends.map((u) => ({ cursor: u.id, item: describe(u, fields, viewer, consenting) }));
    const extra = typeof req.query.fields === 'string' ? { fields: req.query.fields } : {};
    res.json(page(req, list, { cursorParam: '__after_id', path: '/me/friends', extra }));
  });

  router.get('/me/invitable_friends', async (req, res) => {
    const viewer = await viewerOf(req);
    if (!viewer.permissions.has('user_friends')) {
      res.json({ data: [] });
      return;
    }
    const friends = friendsOf(viewer.userId);
    const players = await playing(friends);
    const list = friends
      .filter((u) => !players.has(u.id))
      .map((u) => {
        const id = inviteToken(viewer.userId, u.id);
        const item = { id, name: `${u.first_name} ${u.last_name}`, picture: { data: { is_silhouette: false, url: pictureUrl(u) } } };
        return { cursor: id, item };
      });
    res.json(page(req, list, { cursorParam: 'after', path: '/me/invitable_friends', extra: {} }));
  });

  router.post(['/me/apprequests', '/apprequests'], async (req, res) => {
    const viewer = await viewerOf(req);
    const body = req.body && typeof req.body === 'object' ? req.body : {};
    const { message, to } = body;
    if (typeof message !== 'string' || message === '' || message.length > 500) throw badParam('message must be a text');
    if (body.title !== undefined && (typeof body.title !== 'string' || body.title.length > 100)) throw badParam('title must be a text');
    const targets = Array.isArray(to) ? to : typeof to === 'string' ? to.split(',') : null;
    if (!targets || targets.length === 0 || targets.length > 50) throw badParam('to must name 1 to 50 recipients');
    const friends = friendsOf(viewer.userId);
    const ids = targets.map((t) => {
      if (typeof t !== 'string') throw badParam('to must hold texts');
      const f = friends.find((u) => u.id === t || inviteToken(viewer.userId, u.id) === t);
      if (!f) throw badParam('to names someone who is not a friend');
      return f.id;
    });
    requestCounter += 1;
    res.json({ request: String(5000000 + requestCounter), to: ids });
  });

  const pictureRoute = async (req, res) => {
    const viewer = await viewerOf(req);
    const u = subject(req, viewer);
    if (u.fixed) throw noObject(u.id);
    const width = pictureSize(typeof req.query.width === 'string' ? req.query.width : undefined, 50);
    const height = pictureSize(typeof req.query.height === 'string' ? req.query.height : undefined, width);
    const url = pictureUrl(u);
    if (req.query.redirect === 'false' || req.query.redirect === '0') {
      res.json({ data: { height, width, is_silhouette: false, url } });
    } else {
      res.redirect(302, url);
    }
  };
  router.get('/me/picture', pictureRoute);
  router.get('/:id/picture', pictureRoute);

  const objectRoute = async (req, res) => {
    const viewer = await viewerOf(req);
    const u = subject(req, viewer);
    const fields = parseFields(typeof req.query.fields === 'string' ? req.query.fields : 'id,name');
    res.json(describe(u, fields, viewer, await locationConsent([u], fields)));
  };
  router.get('/me', objectRoute);
  router.get('/:id', objectRoute);

  router.use((req, res) => {
    res.status(400).json({ error: { message: 'Unknown path components', type: 'OAuthException', code: 2500 } });
  });


  return {
    router,
    testUsers,
    async tokenOwner(token) {
      const entry = await tokenEntry(token);
      return entry ? entry.userId : null;
    },
    issueToken,
    seedPasswords,
    // The latest expiry of the player's live tokens, or null.
    async sessionUntil(userId) {
      const row = await store.get(sql.latestToken, [userId, now()]);
      return row && row.until !== null ? row.until : null;
    },
    // Drops expired tokens; returns how many.
    pruneTokens: async () => (await store.run(sql.pruneTokens, [now()])).changes,
    fullName(id) {
      const u = testUsers.byId.get(id);
      return u ? `${u.first_name} ${u.last_name}` : null;
    },
    isTestUser: (id) => testUsers.byId.has(id),
  };
}

module.exports = { createGraph, parseFields };
