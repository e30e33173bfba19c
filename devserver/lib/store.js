'use strict';
// Server state in SQLite (better-sqlite3): a file named by --state, or an in-memory database.
//
// Every change runs in one transaction (tx); nested calls join the outer one. Games and players
// are kept in memory as well and written whole when marked changed; the other tables are read
// and written where they are used. What is to be sent because of a change (realtime messages,
// acknowledgements) waits for the commit (afterCommit), so nothing leaves the server that a kill
// could still take back.
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const Database = require('better-sqlite3');
const { ROUNDS, blankSide } = require('./sides');

const SCHEMA_VERSION = 1;

const SCHEMA = `
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE players (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, bot INTEGER NOT NULL,
  xp INTEGER NOT NULL, wins INTEGER NOT NULL, plays INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE player_xp (
  player_id TEXT NOT NULL REFERENCES players(id), subtopic TEXT NOT NULL, xp INTEGER NOT NULL,
  PRIMARY KEY (player_id, subtopic)
) WITHOUT ROWID;
CREATE TABLE head_to_head (
  player_id TEXT NOT NULL, opponent_id TEXT NOT NULL, wins INTEGER NOT NULL,
  PRIMARY KEY (player_id, opponent_id)
) WITHOUT ROWID;
CREATE TABLE tokens (
  digest TEXT PRIMARY KEY, player_id TEXT NOT NULL, permissions TEXT NOT NULL, expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX tokens_by_expiry ON tokens (expires_at);
CREATE TABLE grants (player_id TEXT PRIMARY KEY, permissions TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE registrations (
  regid TEXT PRIMARY KEY, player_id TEXT, user_hint TEXT,
  created_at INTEGER NOT NULL, seen_at INTEGER NOT NULL, bind_order INTEGER
);
CREATE INDEX registrations_by_player ON registrations (player_id, bind_order);
CREATE TABLE games (
  id INTEGER PRIMARY KEY, topic TEXT NOT NULL, mode TEXT NOT NULL, status TEXT NOT NULL,
  host_name TEXT NOT NULL, created_at INTEGER NOT NULL, invited_at INTEGER, finished_at INTEGER,
  accepted INTEGER NOT NULL, started_a INTEGER NOT NULL, started_b INTEGER NOT NULL,
  winner TEXT, points_a INTEGER, points_b INTEGER, total_a INTEGER, total_b INTEGER
);
CREATE TABLE game_sides (
  game_id INTEGER NOT NULL REFERENCES games(id), side TEXT NOT NULL, player_id TEXT NOT NULL,
  saved INTEGER NOT NULL, opened INTEGER, PRIMARY KEY (game_id, side)
) WITHOUT ROWID;
CREATE TABLE rounds (
  game_id INTEGER NOT NULL REFERENCES games(id), round INTEGER NOT NULL, question_id TEXT NOT NULL,
  settled INTEGER NOT NULL, PRIMARY KEY (game_id, round)
) WITHOUT ROWID;
CREATE TABLE answers (
  game_id INTEGER NOT NULL REFERENCES games(id), side TEXT NOT NULL, round INTEGER NOT NULL,
  answer TEXT, seconds REAL, auto INTEGER NOT NULL, started_at INTEGER, relayed REAL,
  PRIMARY KEY (game_id, side, round)
) WITHOUT ROWID;
CREATE TABLE outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, side TEXT NOT NULL,
  action TEXT NOT NULL, message TEXT NOT NULL
);
CREATE INDEX outbox_by_side ON outbox (game_id, side, id);
CREATE TABLE nonces (player_id TEXT NOT NULL, seq INTEGER NOT NULL, nonce TEXT NOT NULL, PRIMARY KEY (player_id, seq)) WITHOUT ROWID;
CREATE TABLE channel_seen (
  game_id INTEGER NOT NULL, side TEXT NOT NULL, channel TEXT, highest INTEGER NOT NULL,
  PRIMARY KEY (game_id, side)
) WITHOUT ROWID;
`;

const TABLES = ['meta', 'players', 'player_xp', 'head_to_head', 'tokens', 'grants', 'registrations', 'games', 'game_sides', 'rounds', 'answers', 'outbox', 'nonces', 'channel_seen', 'passwords'];

// Tables and indexes that later versions added; made on every open when missing.
const ADDITIONS = `
CREATE TABLE IF NOT EXISTS passwords (player_id TEXT PRIMARY KEY, hash TEXT NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS tokens_by_player ON tokens (player_id, expires_at);
CREATE INDEX IF NOT EXISTS game_sides_by_player ON game_sides (player_id);
CREATE TABLE IF NOT EXISTS channel_retired (
  game_id INTEGER NOT NULL, side TEXT NOT NULL, channel TEXT NOT NULL, UNIQUE (game_id, side, channel)
);
`;

// A file that is not ours, or one we cannot write, is refused before anything is written to it
// (its journal mode included).
function openDatabase(file, walLimitBytes) {
  let db;
  const unwritable = () => new Error('cannot be written (check its permissions and those of its folder)');
  try {
    if (file) {
      // The log and its index are files beside it: the folder must be writable too.
      try {
        fs.accessSync(path.dirname(path.resolve(file)), fs.constants.W_OK);
        if (fs.existsSync(file)) fs.accessSync(file, fs.constants.R_OK | fs.constants.W_OK);
      } catch {
        throw unwritable();
      }
    }
    db = new Database(file || ':memory:');
    db.pragma('busy_timeout = 2000');
    const known = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'meta'").get();
    if (!known) {
      const others = db.prepare("SELECT count(*) AS n FROM sqlite_master WHERE type = 'table'").get().n;
      if (others > 0) throw new Error('is a database of something else');
    } else {
      const row = db.prepare("SELECT value FROM meta WHERE key = 'schema_version'").get();
      if (!row || Number(row.value) !== SCHEMA_VERSION) throw new Error(`has schema version ${row ? row.value : 'none'}, not ${SCHEMA_VERSION}`);
    }
    if (file) {
      // SQLite opens a file it may not write read-only and fails only at the first write.
      try {
        db.exec('BEGIN IMMEDIATE');
        db.exec('CREATE TABLE write_check (x); DROP TABLE write_check');
        db.exec('ROLLBACK');
      } catch {
        throw unwritable();
      }
    }
    db.pragma('foreign_keys = ON');
    if (file) {
      db.pragma('journal_mode = WAL');
      // A committed transaction survives a killed process; an OS crash may lose the last ones.
      db.pragma('synchronous = NORMAL');
      // Checkpoints (and their fsync) run on a thread of their own, not between two requests.
      db.pragma('wal_autocheckpoint = 0');
      db.pragma(`journal_size_limit = ${walLimitBytes}`);
    }
    db.transaction(() => {
      if (!known) {
        db.exec(SCHEMA);
        db.prepare("INSERT INTO meta (key, value) VALUES ('schema_version', ?), ('next_game_id', '1001')").run(String(SCHEMA_VERSION));
      }
      db.exec(ADDITIONS);
    })();
  } catch (err) {
    if (db && db.inTransaction) db.exec('ROLLBACK');
    if (db) db.close();
    throw new Error(`state file ${file}: ${err.message}`);
  }
  return db;
}

// A thread with its own connection that copies the write-ahead log back into the database and
// truncates it; the main connection then seldom waits for the disk. A truncating checkpoint
// waits for the transaction in progress; when it cannot get its turn the log is only copied,
// and journal_size_limit cuts it back at its next reset.
const CHECKPOINTER = `
const { workerData, parentPort } = require('node:worker_threads');
const Database = require(workerData.module);
let db;
try {
  db = new Database(workerData.file);
} catch {
  // The store closed (and its file went) before this thread came up.
  process.exit(0);
}
db.pragma('busy_timeout = 1000');
db.pragma('journal_size_limit = ' + workerData.walLimitBytes);
const timer = setInterval(() => {
  try {
    const [r] = db.pragma('wal_checkpoint(TRUNCATE)');
    if (r.busy) db.pragma('wal_checkpoint(PASSIVE)');
  } catch {
    // Busy: the next round takes it.
  }
}, workerData.intervalMs);
parentPort.once('message', () => {
  clearInterval(timer);
  db.close();
  parentPort.postMessage('closed');
});
`;

function startCheckpointer(file, walLimitBytes, intervalMs) {
  const worker = new Worker(CHECKPOINTER, { eval: true, workerData: { file, module: require.resolve('better-sqlite3'), intervalMs, walLimitBytes } });
  worker.unref();
  return worker;
}

// The checkpointer's last round may still hold the checkpoint lock, which SQLite answers with
// "busy" at once instead of waiting for it: ask again for up to a second. A log still left is
// reset at the next start.
function truncateLog(db) {
  const pause = new Int32Array(new SharedArrayBuffer(4));
  for (let attempt = 0; attempt < 100; attempt++) {
    try {
      const [result] = db.pragma('wal_checkpoint(TRUNCATE)');
      if (!result.busy) return;
    } catch {
      // Busy writing: the same as a busy checkpoint.
    }
    Atomics.wait(pause, 0, 0, 10);
  }
}

function createStore({ file = null, walLimitBytes = 64 * 1024 * 1024, checkpointIntervalMs = 1000 } = {}) {
  const db = openDatabase(file, walLimitBytes);
  const checkpointer = file ? startCheckpointer(file, walLimitBytes, checkpointIntervalMs) : null;
  const q = (sql) => db.prepare(sql);

  const st = {
    nextGameId: q("SELECT value FROM meta WHERE key = 'next_game_id'"),
    setNextGameId: q("UPDATE meta SET value = ? WHERE key = 'next_game_id'"),
    putPlayer: q(`INSERT INTO players (id, name, bot, xp, wins, plays) VALUES (@id, @name, @bot, @xp, @wins, @plays)
      ON CONFLICT (id) DO UPDATE SET name = excluded.name, bot = excluded.bot, xp = excluded.xp, wins = excluded.wins, plays = excluded.plays`),
    putPlayerXp: q(`INSERT INTO player_xp (player_id, subtopic, xp) VALUES (?, ?, ?)
      ON CONFLICT (player_id, subtopic) DO UPDATE SET xp = excluded.xp`),
    putH2h: q(`INSERT INTO head_to_head (player_id, opponent_id, wins) VALUES (?, ?, ?)
      ON CONFLICT (player_id, opponent_id) DO UPDATE SET wins = excluded.wins`),
    putGame: q(`INSERT INTO games (id, topic, mode, status, host_name, created_at, invited_at, finished_at, accepted,
        started_a, started_b, winner, points_a, points_b, total_a, total_b)
      VALUES (@id, @topic, @mode, @status, @host_name, @created_at, @invited_at, @finished_at, @accepted,
        @started_a, @started_b, @winner, @points_a, @points_b, @total_a, @total_b)
      ON CONFLICT (id) DO UPDATE SET topic = excluded.topic, mode = excluded.mode, status = excluded.status,
        host_name = excluded.host_name, invited_at = excluded.invited_at, finished_at = excluded.finished_at,
        accepted = excluded.accepted, started_a = excluded.started_a, started_b = excluded.started_b,
        winner = excluded.winner, points_a = excluded.points_a, points_b = excluded.points_b,
        total_a = excluded.total_a, total_b = excluded.total_b`),
    putSide: q(`INSERT INTO game_sides (game_id, side, player_id, saved, opened) VALUES (?, ?, ?, ?, ?)
      ON CONFLICT (game_id, side) DO UPDATE SET player_id = excluded.player_id, saved = excluded.saved, opened = excluded.opened`),
    putRound: q(`INSERT INTO rounds (game_id, round, question_id, settled) VALUES (?, ?, ?, ?)
      ON CONFLICT (game_id, round) DO UPDATE SET question_id = excluded.question_id, settled = excluded.settled`),
    finishedOf: q(`SELECT g.id FROM games g JOIN game_sides s ON s.game_id = g.id
      WHERE s.player_id = ? AND g.status = 'finished' ORDER BY g.finished_at DESC, g.id DESC LIMIT ?`),
    putAnswer: q(`INSERT INTO answers (game_id, side, round, answer, seconds, auto, started_at, relayed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)
      ON CONFLICT (game_id, side, round) DO UPDATE SET answer = excluded.answer, seconds = excluded.seconds,
        auto = excluded.auto, started_at = excluded.started_at, relayed = excluded.relayed`),
  };

  // Games whose rows match `where` (on games) and `sideWhere` (on their side, round and answer
  // rows), as the objects the rules keep; the conditions are made here, never from input.
  function readGames(where, sideWhere) {
    const games = {};
    for (const row of q(`SELECT * FROM games WHERE ${where}`).all()) {
      const id = String(row.id);
      games[id] = {
        id,
        topic: row.topic,
        mode: row.mode,
        status: row.status,
        hostName: row.host_name,
        createdAt: row.created_at,
        ...(row.invited_at !== null ? { invitedAt: row.invited_at } : {}),
        ...(row.finished_at !== null ? { finishedAt: row.finished_at } : {}),
        ...(row.accepted ? { accepted: true } : {}),
        questionIds: [],
        sides: { a: blankSide(null), b: blankSide(null) },
        settled: new Array(ROUNDS).fill(false),
        started: { a: row.started_a === 1, b: row.started_b === 1 },
        result:
          row.points_a === null
            ? null
            : { points: { a: row.points_a, b: row.points_b }, totals: { a: row.total_a, b: row.total_b }, winner: row.winner },
      };
    }
    for (const row of q(`SELECT * FROM game_sides WHERE ${sideWhere}`).all()) {
      const s = games[String(row.game_id)].sides[row.side];
      s.user = row.player_id;
      s.saved = row.saved === 1;
      s.opened = row.opened;
    }
    for (const row of q(`SELECT * FROM rounds WHERE ${sideWhere} ORDER BY game_id, round`).all()) {
      const g = games[String(row.game_id)];
      g.questionIds[row.round] = row.question_id;
      g.settled[row.round] = row.settled === 1;
    }
    for (const row of q(`SELECT * FROM answers WHERE ${sideWhere}`).all()) {
      const s = games[String(row.game_id)].sides[row.side];
      s.answers[row.round] = row.answer;
      s.times[row.round] = row.seconds;
      s.auto[row.round] = row.auto === 1;
      s.starts[row.round] = row.started_at;
      s.relayed[row.round] = row.relayed;
    }
    return games;
  }

  // When the checkpointer cannot keep up (writes without a pause), the log is checkpointed here,
  // between two transactions, once it has grown past half its limit.
  const walFile = file ? `${file}-wal` : null;
  let walCheckedAt = 0;
  function boundLog() {
    const t = Date.now();
    if (!walFile || t - walCheckedAt < 10) return;
    walCheckedAt = t;
    try {
      const stat = fs.statSync(walFile, { throwIfNoEntry: false });
      if (stat && stat.size > walLimitBytes / 2) db.pragma('wal_checkpoint(TRUNCATE)');
    } catch {
      // Busy with the checkpointer: that one is at it.
    }
  }

  let depth = 0;
  let pending = []; // callbacks waiting for the commit
  const dirtyGames = new Set();
  const dirtyPlayers = new Set();
  const dirtyH2h = new Map(); // "x|y" -> [x, y, wins]

  function writePlayer(user) {
    st.putPlayer.run({ id: user.id, name: user.name, bot: user.bot ? 1 : 0, xp: user.xp, wins: user.wins, plays: user.plays });
    for (const [subtopic, xp] of Object.entries(user.topicXp)) st.putPlayerXp.run(user.id, subtopic, xp);
  }

  function writeGame(game) {
    const r = game.result;
    st.putGame.run({
      id: Number(game.id),
      topic: game.topic,
      mode: game.mode,
      status: game.status,
      host_name: game.hostName,
      created_at: game.createdAt,
      invited_at: game.invitedAt ?? null,
      finished_at: game.finishedAt ?? null,
      accepted: game.accepted ? 1 : 0,
      started_a: game.started.a ? 1 : 0,
      started_b: game.started.b ? 1 : 0,
      winner: r ? r.winner : null,
      points_a: r ? r.points.a : null,
      points_b: r ? r.points.b : null,
      total_a: r ? r.totals.a : null,
      total_b: r ? r.totals.b : null,
    });
    for (const side of ['a', 'b']) {
      const s = game.sides[side];
      st.putSide.run(Number(game.id), side, s.user, s.saved ? 1 : 0, s.opened);
      for (let round = 0; round < ROUNDS; round++) {
        st.putAnswer.run(Number(game.id), side, round, s.answers[round], s.times[round], s.auto[round] ? 1 : 0, s.starts[round], s.relayed[round]);
      }
    }
    game.questionIds.forEach((qid, round) => st.putRound.run(Number(game.id), round, qid, game.settled[round] ? 1 : 0));
  }

  function flushDirty() {
    for (const user of dirtyPlayers) writePlayer(user);
    for (const game of dirtyGames) writeGame(game);
    for (const [x, y, wins] of dirtyH2h.values()) st.putH2h.run(x, y, wins);
    dirtyPlayers.clear();
    dirtyGames.clear();
    dirtyH2h.clear();
  }

  // Runs fn in one transaction and returns its result. The transaction commits also when fn
  // throws: the state in memory has changed as far as fn got, and the database follows it.
  function tx(fn) {
    if (depth > 0) {
      depth += 1;
      try {
        return fn();
      } finally {
        depth -= 1;
      }
    }
    depth = 1;
    db.exec('BEGIN IMMEDIATE');
    let result;
    let failure = null;
    try {
      result = fn();
    } catch (err) {
      failure = err;
    }
    try {
      flushDirty();
      db.exec('COMMIT');
    } catch (err) {
      if (db.inTransaction) db.exec('ROLLBACK');
      depth = 0;
      pending = [];
      throw err;
    }
    depth = 0;
    boundLog();
    const after = pending;
    pending = [];
    for (const f of after) f();
    if (failure) throw failure;
    return result;
  }

  // Marks a change to be written; outside a transaction it is written at once.
  function mark(fn) {
    if (depth > 0) fn();
    else tx(fn);
  }

  return {
    db,
    tx,
    afterCommit(fn) {
      if (depth > 0) pending.push(fn);
      else fn();
    },
    gameChanged: (game) => mark(() => dirtyGames.add(game)),
    playerChanged: (user) => mark(() => dirtyPlayers.add(user)),
    headToHeadChanged: (x, y, wins) => mark(() => dirtyH2h.set(`${x}|${y}`, [x, y, wins])),
    allocateGameId() {
      return tx(() => {
        const id = Number(st.nextGameId.get().value);
        st.setNextGameId.run(String(id + 1));
        return String(id);
      });
    },

    loadPlayers() {
      const players = {};
      for (const row of q('SELECT * FROM players').all()) {
        players[row.id] = { id: row.id, name: row.name, bot: row.bot === 1, xp: row.xp, topicXp: {}, wins: row.wins, plays: row.plays };
      }
      for (const row of q('SELECT * FROM player_xp').all()) players[row.player_id].topicXp[row.subtopic] = row.xp;
      return players;
    },
    loadHeadToHead() {
      const h2h = {};
      for (const row of q('SELECT * FROM head_to_head').all()) {
        const key = row.player_id < row.opponent_id ? `${row.player_id}|${row.opponent_id}` : `${row.opponent_id}|${row.player_id}`;
        (h2h[key] || (h2h[key] = {}))[row.player_id] = row.wins;
      }
      return h2h;
    },
    // The games still open (finished, cancelled and refused ones stay in the database only).
    loadGames() {
      return readGames(
        "status NOT IN ('finished', 'cancelled', 'refused')",
        "game_id IN (SELECT id FROM games WHERE status NOT IN ('finished', 'cancelled', 'refused'))",
      );
    },
    // One game by id, or null.
    loadGame(id) {
      const n = Number(id);
      if (!Number.isSafeInteger(n)) return null;
      return readGames(`id = ${n}`, `game_id = ${n}`)[String(n)] || null;
    },
    // Ids of the player's finished games, the latest first.
    finishedGamesOf(userId, limit) {
      return st.finishedOf.all(userId, limit).map((row) => String(row.id));
    },

    close() {
      if (checkpointer) checkpointer.postMessage('stop');
      if (db.open) {
        // The log goes back into the database, so a stopped server leaves no log behind.
        if (file) truncateLog(db);
        db.close();
      }
    },
  };
}

module.exports = { createStore, SCHEMA_VERSION, TABLES };
