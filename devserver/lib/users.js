'use strict';
// Player records: XP in total and per subtopic, wins, matches played. Read from the store when
// asked for; changes are increments, so two processes awarding the same player both count.
const { titleForXp } = require('./levels');

function createUsers(store) {
  async function get(id) {
    const row = await store.get('SELECT * FROM players WHERE id = ?', [id]);
    if (!row) return null;
    const user = { id: row.id, name: row.name, bot: row.bot === 1, xp: row.xp, topicXp: {}, wins: row.wins, plays: row.plays };
    for (const x of await store.all('SELECT subtopic, xp FROM player_xp WHERE player_id = ?', [id])) user.topicXp[x.subtopic] = x.xp;
    return user;
  }

  return {
    get,
    exists: async (id) => Boolean(await store.get('SELECT 1 AS x FROM players WHERE id = ?', [id])),
    // Creates the record on first login and refreshes the name afterwards.
    async register(id, name, { bot = false } = {}) {
      await store.run(
        `INSERT INTO players (id, name, bot, xp, wins, plays) VALUES (?, ?, ?, 0, 0, 0)
         ON CONFLICT (id) DO UPDATE SET name = excluded.name WHERE players.name <> excluded.name`,
        [id, name, bot ? 1 : 0],
      );
    },
    // Writes a whole record (the bots' seeded XP).
    async put(user) {
      await store.run(
        `INSERT INTO players (id, name, bot, xp, wins, plays) VALUES (?, ?, ?, ?, ?, ?)
         ON CONFLICT (id) DO UPDATE SET name = excluded.name, bot = excluded.bot, xp = excluded.xp, wins = excluded.wins, plays = excluded.plays`,
        [user.id, user.name, user.bot ? 1 : 0, user.xp, user.wins, user.plays],
      );
      for (const [subtopic, xp] of Object.entries(user.topicXp)) {
        await store.run(
          'INSERT INTO player_xp (player_id, subtopic, xp) VALUES (?, ?, ?) ON CONFLICT (player_id, subtopic) DO UPDATE SET xp = excluded.xp',
          [user.id, subtopic, xp],
        );
      }
    },
    async title(id) {
      return titleForXp(await this.xp(id));
    },
    // The title shown for a player in a game of the subtopic: a bot is known by its level there
    // (it is matched by that level), a person by the overall one.
    async titleIn(id, subtopic) {
      const user = await get(id);
      if (user && user.bot) return titleForXp(user.topicXp[subtopic] || 0);
      return titleForXp(user ? user.xp : 0);
    },
    async xp(id) {
      const row = await store.get('SELECT xp FROM players WHERE id = ?', [id]);
      return row ? row.xp : 0;
    },
    // The players with XP in the subtopic, most first: [{ id, xp }].
    async ranking(subtopic, limit) {
      const rows = await store.all('SELECT player_id, xp FROM player_xp WHERE subtopic = ? AND xp > 0 ORDER BY xp DESC, player_id LIMIT ?', [subtopic, limit]);
      return rows.map((r) => ({ id: r.player_id, xp: r.xp }));
    },
    async award(id, topic, xp, won) {
      const { changes } = await store.run('UPDATE players SET xp = xp + ?, plays = plays + 1, wins = wins + ? WHERE id = ?', [xp, won ? 1 : 0, id]);
      if (changes === 0) return;
      await store.run(
        'INSERT INTO player_xp (player_id, subtopic, xp) VALUES (?, ?, ?) ON CONFLICT (player_id, subtopic) DO UPDATE SET xp = player_xp.xp + excluded.xp',
        [id, topic, xp],
      );
    },
  };
}

module.exports = { createUsers };
