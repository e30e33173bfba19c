'use strict';
// The game server's REST endpoints (all POST). Path values arrive percent-decoded by the router
// and are checked here; every reply object carries a fresh "nonce" for the requesting player.
const express = require('express');
const { HttpError, badRequest, forbidden, notFound } = require('./errors');
const { getLevel } = require('./levels');

const USER_ID = /^[A-Za-z0-9_.-]{1,64}$/;
const GAME_ID = /^[0-9]{1,12}$/;
const TOKEN = /^[A-Za-z0-9_.~-]{1,512}$/;
const ANSWER_ID = /^(-|[0-9a-f]{10})$/;

function userIdParam(value, what = 'user id') {
  if (typeof value !== 'string' || !USER_ID.test(value)) throw badRequest(`${what} is not valid`);
  return value;
}

function gameIdParam(value) {
  if (typeof value !== 'string' || !GAME_ID.test(value)) throw badRequest('game id is not valid');
  return value;
}

function sideParam(value) {
  if (value !== 'a' && value !== 'b') throw badRequest('side must be "a" or "b"');
  return value;
}

function shortNameParam(value) {
  if (typeof value !== 'string' || value.length < 1 || value.length > 64 || /[\u0000-\u001f\u007f/]/.test(value)) {
    throw badRequest('name is not valid');
  }
  return value.replace(/_/g, ' ');
}

function createRest({ catalogue, site, users, games, nonces, graph, push, bots, options, publicBase }) {
  const router = express.Router();
  router.use(express.json({ limit: '4kb', strict: false, type: () => true }));

  function reply(res, userId, body) {
    res.json({ ...body, nonce: nonces.issue(userId) });
  }

  // The requesting player must have logged in and, unless the check is off, prove a recent nonce.
  function authorise(req, userId) {
    const user = users.get(userId);
    if (!user) throw forbidden('player has not logged in');
    if (options.nonceCheck && !nonces.check(userId, req.body)) throw forbidden('nonce is missing or stale');
    req.authorisedUser = userId;
    return user;
  }

  function subtopicParam(value) {
    const sub = catalogue.subtopicNamed(value);
    if (!sub) throw notFound('unknown subtopic');
    return sub;
  }

  function knownPlayer(id) {
    return Boolean(users.get(id) || graph.isTestUser(id));
  }

  const post = (path, handler) => router.post(path, handler);

  post('/login/user/:userId/token/:token/regid/:regid', (req, res) => {
    const userId = userIdParam(req.params.userId);
    const { token, regid } = req.params;
    if (typeof token !== 'string' || !TOKEN.test(token)) throw badRequest('access token is not valid');
    if (regid !== 'null' && !push.isRegistrationId(regid)) throw badRequest('registration id is not valid');
    if (graph.tokenOwner(token) !== userId) {
      throw new HttpError(403, 'access token does not belong to this player', { isSuccess: false });
    }
    users.register(userId, graph.fullName(userId) || userId);
    // A client-made id is bound whether or not its push stream has arrived yet.
    if (regid !== 'null') push.bind(regid, userId);
    const base = publicBase();
    reply(res, userId, {
      isSuccess: true,
      admobEnabled: options.admobEnabled,
      pangkat: users.title(userId),
      internalAds: site.ads.map((ad, i) => ({ index: String(i), url: `${base}/brenvia/iklan/${ad.img}@${base}/promo/${ad.page}` })),
    });
  });

  post('/loadMainMenuData/:userId', (req, res) => {
    const userId = userIdParam(req.params.userId);
    const user = authorise(req, userId);
    const promo = catalogue.topicNamed(site.promo.topic);
    const invitations = games.invitationsOf(userId);
    const reports = games.reportsOf(userId);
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
    reply(res, userId, {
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

  post('/player/:userId/subtopics/:topic', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    const topic = catalogue.topicNamed(req.params.topic);
    if (!topic) throw notFound('unknown topic');
    reply(res, userId, {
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

  post('/rank/player/:userId/:subtopic', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    const sub = subtopicParam(req.params.subtopic);
    const ranked = users
      .all()
      .filter((u) => (u.topicXp[sub.name] || 0) > 0)
      .sort((x, y) => y.topicXp[sub.name] - x.topicXp[sub.name] || (x.id < y.id ? -1 : 1))
      .slice(0, options.rankingSize);
    const body = { size: ranked.length };
    ranked.forEach((u, i) => {
      body[String(i)] = { id: u.id, score: String(u.topicXp[sub.name]) };
    });
    reply(res, userId, body);
  });

  post('/game/player/:userId/userinfo/:shownId', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    const shownId = userIdParam(req.params.shownId, 'shown player id');
    if (!knownPlayer(shownId)) throw notFound('unknown player');
    const shown = users.get(shownId) || { xp: 0, topicXp: {}, wins: 0, plays: 0 };
    const favTopicData = {};
    Object.entries(shown.topicXp)
      .filter(([name, xp]) => xp > 0 && catalogue.subtopicNamed(name))
      .sort((x, y) => y[1] - x[1] || (x[0] < y[0] ? -1 : 1))
      .slice(0, 5)
      .forEach(([name, xp]) => {
        const sub = catalogue.subtopicNamed(name);
        favTopicData[name] = { icon: sub.icon, info: sub.info, xp: String(xp) };
      });
    reply(res, userId, { winCount: shown.wins, playCount: shown.plays, totalLevel: getLevel(shown.xp), favTopicData });
  });

  post('/game/delete/invitation/:gameId/player/:userId', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    games.deleteInvitation({ gameId: gameIdParam(req.params.gameId), userId });
    reply(res, userId, { success: true });
  });

  post('/game/topic/:topic/player/:userId/name/:name/opponent/:opponentId/challenge', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    const sub = subtopicParam(req.params.topic);
    const shortName = shortNameParam(req.params.name);
    const opponentId = userIdParam(req.params.opponentId, 'opponent id');
    if (!knownPlayer(opponentId)) throw notFound('unknown opponent');
    const opponentIsBot = bots.isBot(opponentId);
    const live = opponentIsBot || push.hasLiveStream(opponentId);
    const game = games.challenge({ subtopic: sub, userId, shortName, opponentId, live });
    if (!users.get(opponentId)) users.register(opponentId, graph.fullName(opponentId) || opponentId);
    if (live && opponentIsBot) {
      bots.acceptLive(game);
    } else if (live) {
      push.sendToUser(opponentId, {
        action: 'challenge',
        game_id: game.id,
        user_name: shortName,
        userIdLawan: userId,
        topicName: sub.name,
        pangkatLawan: users.title(userId),
      });
    }
    reply(res, userId, { gameId: game.id, side: 'a', waitForOpponent: live, pangkatLawan: users.title(opponentId) });
  });

  post('/nonrealtime/game/:gameId/topic/:topic/host_id/:userId/opponent/:opponentId/start', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    const out = games.startAsync({
      gameId: gameIdParam(req.params.gameId),
      subtopic: subtopicParam(req.params.topic),
      hostId: userId,
      opponentId: userIdParam(req.params.opponentId, 'opponent id'),
    });
    reply(res, userId, out);
  });

  post('/game/:gameId/player/:userId/saved', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    reply(res, userId, games.storedGame({ gameId: gameIdParam(req.params.gameId), userId }));
  });

  post('/game/cancel/topic/:topic/game/:gameId/player/:userId', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    games.cancel({ gameId: gameIdParam(req.params.gameId), subtopic: subtopicParam(req.params.topic), userId });
    reply(res, userId, { success: true });
  });

  post('/realtime/:rt/game/:gameId/player/:userId/side/:side/indexsoal/:index/jawaban/:answerId', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    const { rt, index, answerId } = req.params;
    if (rt !== 'true' && rt !== 'false') throw badRequest('realtime flag must be "true" or "false"');
    if (!/^[0-5]$/.test(index)) throw badRequest('round index must be 0 to 5');
    if (!ANSWER_ID.test(answerId)) throw badRequest('answer id is not valid');
    const out = games.answer({
      realtime: rt === 'true',
      gameId: gameIdParam(req.params.gameId),
      userId,
      side: sideParam(req.params.side),
      round: Number(index),
      answerId,
    });
    reply(res, userId, out);
  });

  post('/game/:gameId/player/:userId/side/:side/start_sync_time', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    const round = games.roundStart({ gameId: gameIdParam(req.params.gameId), side: sideParam(req.params.side), userId });
    reply(res, userId, { success: true, round });
  });

  post('/rt/game/:gameId/player/:userId/side/:side/save', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    games.saveLive({ gameId: gameIdParam(req.params.gameId), userId, side: sideParam(req.params.side) });
    reply(res, userId, { success: true });
  });

  post('/nonrt/game/:gameId/player/:userId/side/:side/save', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    reply(res, userId, games.saveAsync({ gameId: gameIdParam(req.params.gameId), userId, side: sideParam(req.params.side) }));
  });

  post('/loadresultdata/player/:userId/:gameId', (req, res) => {
    const userId = userIdParam(req.params.userId);
    authorise(req, userId);
    reply(res, userId, games.resultFor({ gameId: gameIdParam(req.params.gameId), userId }));
  });

  router.use((req, res) => res.status(404).json({ error: 'unknown endpoint' }));

  // Errors after a successful check still hand the player a fresh nonce.
  // eslint-disable-next-line no-unused-vars
  router.use((err, req, res, next) => {
    if (!(err instanceof HttpError)) {
      next(err);
      return;
    }
    const body = { ...(err.extra || {}), error: err.message };
    if (req.authorisedUser) body.nonce = nonces.issue(req.authorisedUser);
    res.status(err.status).json(body);
  });

  return router;
}

module.exports = { createRest };
