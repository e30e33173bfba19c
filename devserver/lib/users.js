'use strict';
// Player records: XP in total and per subtopic, wins, matches played.
const { titleForXp } = require('./levels');

function createUsers(store) {
  const users = store.loadPlayers();

  function blank(id, name, bot) {
    return { id, name, bot: Boolean(bot), xp: 0, topicXp: {}, wins: 0, plays: 0 };
  }

  return {
    get: (id) => (Object.prototype.hasOwnProperty.call(users, id) ? users[id] : null),
    all: () => Object.values(users),
    // Creates the record on first login and refreshes the name afterwards.
    register(id, name, { bot = false } = {}) {
      let user = this.get(id);
      if (!user) {
        user = blank(id, name, bot);
        users[id] = user;
      } else if (name && name !== user.name) {
        user.name = name;
      } else {
        return user;
      }
      store.playerChanged(user);
      return user;
    },
    // Writes a record changed in place (the bots' seeded XP).
    changed: (user) => store.playerChanged(user),
    title(id) {
      const user = this.get(id);
      return titleForXp(user ? user.xp : 0);
    },
    // The title shown for a player in a game of the subtopic: a bot is known by its level there
    // (it is matched by that level), a person by the overall one.
    titleIn(id, subtopic) {
      const user = this.get(id);
      if (user && user.bot) return titleForXp(user.topicXp[subtopic] || 0);
      return this.title(id);
    },
    xp(id) {
      const user = this.get(id);
      return user ? user.xp : 0;
    },
    award(id, topic, xp, won) {
      const user = this.get(id);
      if (!user) return;
      user.xp += xp;
      user.topicXp[topic] = (user.topicXp[topic] || 0) + xp;
      user.plays += 1;
      if (won) user.wins += 1;
      store.playerChanged(user);
    },
  };
}

module.exports = { createUsers };
