'use strict';
// The game server's REST endpoints (all POST). Path values arrive percent-decoded by the router
// and are checked once each by router.param; every reply object carries a fresh "nonce" for the
// requesting player. A handler returns its reply; the change it made is committed first.
const express = require('express');
const { HttpError, badRequest, forbidden, notFound } = require('./errors');
const { getLevel } = require('./levels');
const { addMatchmakingRoutes } = require('./matchmaking');

const USER_ID = /^[A-Za-z0-9_.-]{1,64}$/;
const GAME_ID = /^[0-9]{1,12}$/;
const TOKEN = /^[A-Za-z0-9_.~-]{1,512}$/;
const ANSWER_ID = /^(-|[0-9a-f]{10})$/;

function checked(test, message) {
  return (value) => {
    if (typeof value !== 'string' || !test(value)) throw badRequest(message);
    return value;
  };
}

const userIdParam = (what) => checked((v) => USER_ID.test(v), `${what} is not valid`);

// The path values of the routes: name -> value check (returns the value the handler gets).
const PLAIN_PARAMS = {
  userId: userIdParam('user id'),
  opponentId: userIdParam('opponent id'),
  shownId: userIdParam('shown player id'),
  gameId: checked((v) => GAME_ID.test(v), 'game id is not valid'),
  side: checked((v) => v === 'a' || v === 'b', 'side must be "a" or "b"'),
  token: checked((v) => TOKEN.test(v), 'access token is not valid'),
  rt: checked((v) => v === 'true' || v === 'false', 'realtime flag must be "true" or "false"'),
  index: (v) => Number(checked((x) => /^[0-5]$/.test(x), 'round index must be 0 to 5')(v)),
  answerId: checked((v) => ANSWER_ID.test(v), 'answer id is not valid'),
  name: (v) => checked((x) => x.length >= 1 && x.length <= 64 && !/[\u0000-\u001f\u007f/]/.test(x), 'name is not valid')(v).replace(/_/g, ' '),
};

function createRest({ catalogue, site, users, games, nonces, graph, push, bots, matchmaking, store, hub, options, publicBase }) {
  const router = express.Router();
  router.use(express.json({ limit: '4kb', strict: false, type: () => true }));

  const params = {
    ...PLAIN_PARAMS,
    regid: checked((v) => v === 'null' || push.isRegistrationId(v), 'registration id is not valid'),
    topicName: (v) => {
      const topic = catalogue.topicNamed(v);
      if (!topic) throw notFound('unknown topic');
      return topic;
    },
    subtopic: (v) => {
      const sub = catalogue.subtopicNamed(v);
      if (!sub) throw notFound('unknown subtopic');
      return sub;
    },
  };
  for (const [name, check] of Object.entries(params)) {
    router.param(name, (req, res, next, value) => {
      req.values = req.values || {};
      req.values[name] = check(value);
      next();
    });
  }

  const reply = async (userId, body) => ({ ...body, nonce: await nonces.issue(userId) });
  const nonceFailures = hub.sharedWindow('nonce', { limit: options.nonceFailuresPerPlayer, windowMs: options.nonceWindowMs });

  // The requesting player must have logged in with a token that has not expired yet and, unless
  // the check is off, prove a recent nonce; guessing nonces stops at a few failures a window.
  // A bot is played inside the server only.
  async function authorise(req, userId) {
    if (!(await users.exists(userId)) || bots.isBot(userId)) throw forbidden('player has not logged in');
    if ((await graph.sessionUntil(userId)) === null) throw forbidden('the login has expired; log in again');
    if (options.nonceCheck) {
      if (await nonceFailures.blocked(userId)) throw new HttpError(429, 'too many stale nonces; try again later');
      if (!(await nonces.check(userId, req.body))) {
        await nonceFailures.fail(userId);
        throw forbidden('nonce is missing or stale');
      }
    }
    req.authorisedUser = userId;
  }

  async function knownPlayer(id) {
    return graph.isTestUser(id) || (await users.exists(id));
  }

  // handler(req, values) returns the reply object.
  const post = (path, handler) =>
    router.post(path, async (req, res) => {
      res.json(await store.tx(() => handler(req, req.values)));
    });

  post('/login/user/:userId/token/:token/regid/:regid', async (req, { userId, token, regid }) => {
    if (bots.isBot(userId) || (await graph.tokenOwner(token)) !== userId) {
      throw new HttpError(403, 'access token does not belong to this player', { isSuccess: false });
    }
    await users.register(userId, graph.fullName(userId) || userId);
    // A client-made id is bound whether or not its push stream has arrived yet.
    if (regid !== 'null') await push.bind(regid, userId);
    const base = publicBase();
    return reply(userId, {
      isSuccess: true,
      admobEnabled: options.admobEnabled,
      pangkat: await users.title(userId),
      internalAds: site.ads.map((ad, i) => ({ index: String(i), url: `${base}/brenvia/iklan/${ad.img}@${base}/promo/${ad.page}` })),
    });
  });

  post('/loadMainMenuData/:userId', async (req, { userId }) => {
    await authorise(req, userId);
    const user = await users.get(userId);
    const promo = catalogue.topicNamed(site.promo.topic);
    const invitations = await games.invitationsOf(userId);
    const reports = await games.reportsOf(userId);
    const opponentOf = (g) => (g.sides.a.user === userId ? g.sides.b.user : g.sides.a.user);
    const subIcon = (name) => catalogue.subtopicNamed(name).icon;
    const favourites = Object.entries(user.topicXp)
      .filter(([name, xp]) => xp > 0 && catalogue.subtopicNamed(name))
      .sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : 1))
      .slice(0, 5)
      .map(([name]) => ({ name, icon: subIcon(name) }));
    const xpData = {};
    for (const topic of catalogue.topics) {
      let sum = 0;
      for (const sub of topic.subtopics) {
        const xp = user.topicXp[sub.name] || 0;
        sum += xp;
        xpData[sub.name] = String(xp);
      }
      xpData[topic.name] = String(sum);
    }
    return reply(userId, {
      promo_topic: { judul: site.promo.judul, subtopics: promo.subtopics.map((s) => ({ name: s.name, icon: s.icon })) },
      promo_banner: { img: site.promo.banner, link: `${publicBase()}/promo/${site.promo.page}` },
      invitations: invitations.map((g) => `game:${g.id}`),
      invitationPlayerIds: invitations.map((g) => g.sides.a.user),
      invitationTopicNames: invitations.map((g) => g.topic),
      reports: reports.map((g) => g.id),
      reportsPlayerIds: reports.map(opponentOf),
      reportTopicNames: reports.map((g) => g.topic),
      fav_topics: favourites,
      all_topics: catalogue.topics.map((t) => ({ name: t.name, icon: t.icon })),
      xpData,
      sub_topic_info: catalogue.subtopics().map((s) => ({ name: s.name, info: s.info })),
      mainMenuColor: site.mainMenuColor,
    });
  });

  post('/player/:userId/subtopics/:topicName', async (req, { userId, topicName: topic }) => {
    await authorise(req, userId);
    return reply(userId, {
      topics: {
        banner: topic.banner,
        tags: topic.subtopics.map((s) => s.name),
        name: topic.name,
        icon: topic.icon,
        bgScreenColor: topic.bgScreenColor,
        bgPanelColor: topic.bgPanelColor,
        link: `${publicBase()}/promo/${site.promo.page}`,
      },
    });
  });

  post('/rank/player/:userId/:subtopic', async (req, { userId, subtopic: sub }) => {
    await authorise(req, userId);
    const ranked = await users.ranking(sub.name, options.rankingSize);
    const body = { size: ranked.length };
    ranked.forEach((u, i) => {
      body[String(i)] = { id: u.id, score: String(u.xp) };
    });
    return reply(userId, body);
  });

  post('/game/player/:userId/userinfo/:shownId', async (req, { userId, shownId }) => {
    await authorise(req, userId);
    if (!(await knownPlayer(shownId))) throw notFound('unknown player');
    const shown = (await users.get(shownId)) || { xp: 0, topicXp: {}, wins: 0, plays: 0 };
    const favTopicData = {};
    Object.entries(shown.topicXp)
      .filter(([name, xp]) => xp > 0 && catalogue.subtopicNamed(name))
      .sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : 1))
      .slice(0, 5)
      .forEach(([name, xp]) => {
        const sub = catalogue.subtopicNamed(name);
        favTopicData[name] = { icon: sub.icon, info: sub.info, xp: String(xp) };
      });
    return reply(userId, { winCount: shown.wins, playCount: shown.plays, totalLevel: getLevel(shown.xp), favTopicData });
  });

  post('/game/delete/invitation/:gameId/player/:userId', async (req, { gameId, userId }) => {
    await authorise(req, userId);
    await games.deleteInvitation({ gameId, userId });
    return reply(userId, { success: true });
  });

  post('/game/topic/:subtopic/player/:userId/name/:name/opponent/:opponentId/challenge', async (req, { subtopic, userId, name, opponentId }) => {
    await authorise(req, userId);
    if (!(await knownPlayer(opponentId))) throw notFound('unknown opponent');
    const opponentIsBot = bots.isBot(opponentId);
    const live = opponentIsBot || (await push.hasLiveStream(opponentId));
    const game = await games.challenge({ subtopic, userId, shortName: name, opponentId, live });
    if (!(await users.exists(opponentId))) await users.register(opponentId, graph.fullName(opponentId) || opponentId);
    if (live && opponentIsBot) {
      bots.acceptLive(game.id);
    } else if (live) {
      await push.sendToUser(opponentId, {
        action: 'challenge',
        game_id: game.id,
        user_name: name,
        userIdLawan: userId,
        topicName: subtopic.name,
        pangkatLawan: await users.title(userId),
      });
    }
    return reply(userId, { gameId: game.id, side: 'a', waitForOpponent: live, pangkatLawan: await users.titleIn(opponentId, subtopic.name) });
  });

  // "Nanti" on the challenge popup: the host is told on the channel.
  post('/game/decline/:gameId/player/:userId', async (req, { gameId, userId }) => {
    await authorise(req, userId);
    await games.decline({ gameId, userId });
    return reply(userId, { success: true });
  });

  post('/nonrealtime/game/:gameId/topic/:subtopic/host_id/:userId/opponent/:opponentId/start', async (req, { gameId, subtopic, userId, opponentId }) => {
    await authorise(req, userId);
    return reply(userId, await games.startAsync({ gameId, subtopic, hostId: userId, opponentId }));
  });

  post('/game/:gameId/player/:userId/saved', async (req, { gameId, userId }) => {
    await authorise(req, userId);
    return reply(userId, await games.storedGame({ gameId, userId }));
  });

  post('/game/cancel/topic/:subtopic/game/:gameId/player/:userId', async (req, { subtopic, gameId, userId }) => {
    await authorise(req, userId);
    await games.cancel({ gameId, subtopic, userId });
    return reply(userId, { success: true });
  });

  post('/realtime/:rt/game/:gameId/player/:userId/side/:side/indexsoal/:index/jawaban/:answerId', async (req, v) => {
    await authorise(req, v.userId);
    const out = await games.answer({ realtime: v.rt === 'true', gameId: v.gameId, userId: v.userId, side: v.side, round: v.index, answerId: v.answerId });
    return reply(v.userId, out);
  });

  post('/game/:gameId/player/:userId/side/:side/start_sync_time', async (req, { gameId, userId, side }) => {
    await authorise(req, userId);
    const round = await games.roundStart({ gameId, side, userId });
    return reply(userId, { success: true, round });
  });

  post('/rt/game/:gameId/player/:userId/side/:side/save', async (req, { gameId, userId, side }) => {
    await authorise(req, userId);
    await games.saveLive({ gameId, userId, side });
    return reply(userId, { success: true });
  });

  post('/nonrt/game/:gameId/player/:userId/side/:side/save', async (req, { gameId, userId, side }) => {
    await authorise(req, userId);
    return reply(userId, await games.saveAsync({ gameId, userId, side }));
  });

  post('/loadresultdata/player/:userId/:gameId', async (req, { userId, gameId }) => {
    await authorise(req, userId);
    return reply(userId, await games.resultFor({ gameId, userId }));
  });

  // A long poll: handler(req, values, respond) returns what drops its wait when the request goes
  // early; respond(body) replies once the change that answers it is committed.
  const postWaiting = (path, handler) =>
    router.post(path, async (req, res) => {
      const userId = req.values.userId;
      const respond = (body) =>
        store.afterCommit(() => {
          if (res.writableEnded || res.destroyed) return;
          store.tx(() => reply(userId, body)).then(
            (out) => !res.writableEnded && !res.destroyed && res.json(out),
            () => !res.writableEnded && res.status(503).json({ error: 'server busy' }),
          );
        });
      const drop = await store.tx(() => handler(req, req.values, respond));
      if (res.writableEnded || res.destroyed) return;
      res.on('close', () => {
        if (!res.writableEnded) drop();
      });
    });

  addMatchmakingRoutes({ post, postWaiting, matchmaking, authorise, reply });

  router.use((req, res) => res.status(404).json({ error: 'unknown endpoint' }));

  return router;
}

module.exports = { createRest };
