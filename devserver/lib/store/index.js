'use strict';
// Server state in a database: SQLite (better-sqlite3; a file named by --state, or in memory) or
// PostgreSQL (node-postgres; --database postgres://...), both with the tables of the migration
// files in migrations/<backend>/ and one asynchronous interface.
//
// Every change runs in one transaction (tx); nested calls join the outer one. The first
// loadGame of a transaction reads the game's version (in PostgreSQL locking its row with
// SELECT ... FOR UPDATE); the process's copy of the game is used when it has that version, else
// the game is read. The game is changed in place, and at the commit only its rows that differ
// from what was read are written (a round's answer is one row), with the version raised: a copy
// another process (or a transaction rolled back) left behind is never taken for the game. What
// is to be sent because of a change (realtime messages, acknowledgements) waits for the commit
// (afterCommit), so nothing leaves the server that a kill could still take back.
//
// A transaction whose work throws an HttpError (a refused step) commits what it did before the
// refusal; any other error rolls it back.
//
// A backend that runs several transactions in one of its own (SQLite's group, which holds the
// writer's lock throughout) hands each the group's scope: a game read or written by one of them
// is taken by the next from the copy it left there, without reading its version again, as the
// group commits or rolls back all of them together (a new scope follows one rolled back alone).
const fs = require('node:fs');
const path = require('node:path');
const { AsyncLocalStorage } = require('node:async_hooks');
const { HttpError } = require('../errors');
const { openSqlite } = require('./sqlite');
const { openPostgres } = require('./postgres');
const { ROUNDS, blankSide } = require('../sides');

// Copies of games kept between transactions (the oldest used goes first).
const CACHED_GAMES = 20000;
const MIGRATIONS = path.join(__dirname, '..', '..', 'migrations');

const TABLES = ['meta', 'players', 'player_xp', 'head_to_head', 'tokens', 'grants', 'registrations', 'games', 'game_sides', 'rounds', 'answers', 'outbox', 'player_nonces', 'channel_seen'];

// The migration files of a backend, in order: [{ version, file }].
function migrationsOf(kind) {
  const dir = path.join(MIGRATIONS, kind);
  return fs
    .readdirSync(dir)
    .filter((name) => /^[0-9]{3}_[a-z0-9_]+\.sql$/.test(name))
    .sort()
    .map((name) => ({ version: Number(name.slice(0, 3)), file: path.join(dir, name) }));
}

const SCHEMA_VERSION = migrationsOf('sqlite').length;

async function migrate(backend, label) {
  const steps = migrationsOf(backend.kind);
  const latest = steps[steps.length - 1].version;
  await backend.transaction(async (conn) => {
    // Processes that start together migrate one after the other.
    if (backend.kind === 'postgres') await conn.exec('SELECT pg_advisory_xact_lock(2463534242)');
    const tables = await backend.tables();
    let version = 0;
    if (tables.includes('meta')) {
      const row = await conn.get("SELECT value FROM meta WHERE key = 'schema_version'");
      version = row ? Number(row.value) : NaN;
      if (!Number.isInteger(version) || version < 1 || version > latest) {
        throw new Error(`${label}: has schema version ${row ? row.value : 'none'}, not ${latest}`);
      }
    } else if (tables.filter((name) => name !== 'sqlite_sequence').length > 0) {
      throw new Error(`${label}: is a database of something else`);
    }
    for (const step of steps) {
      if (step.version <= version) continue;
      await conn.exec(fs.readFileSync(step.file, 'utf8'));
      await conn.run(
        "INSERT INTO meta (key, value) VALUES ('schema_version', ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
        [String(step.version)],
      );
    }
  });
}

const UPSERT = {
  // The game's values, then its version.
  game: `INSERT INTO games (id, topic, mode, status, host_name, created_at, invited_at, finished_at, accepted,
      started_a, started_b, winner, points_a, points_b, total_a, total_b, version)
    VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
    ON CONFLICT (id) DO UPDATE SET topic = excluded.topic, mode = excluded.mode, status = excluded.status,
      host_name = excluded.host_name, invited_at = excluded.invited_at, finished_at = excluded.finished_at,
      accepted = excluded.accepted, started_a = excluded.started_a, started_b = excluded.started_b,
      winner = excluded.winner, points_a = excluded.points_a, points_b = excluded.points_b,
      total_a = excluded.total_a, total_b = excluded.total_b,
      version = games.version + 1`,
  version: 'UPDATE games SET version = version + 1 WHERE id = ?',
  side: `INSERT INTO game_sides (game_id, side, player_id, saved, opened) VALUES (?, ?, ?, ?, ?)
    ON CONFLICT (game_id, side) DO UPDATE SET player_id = excluded.player_id, saved = excluded.saved, opened = excluded.opened`,
  round: `INSERT INTO rounds (game_id, round, question_id, settled) VALUES (?, ?, ?, ?)
    ON CONFLICT (game_id, round) DO UPDATE SET question_id = excluded.question_id, settled = excluded.settled`,
  answer: `INSERT INTO answers (game_id, side, round, answer, seconds, auto, started_at, relayed, seen_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
    ON CONFLICT (game_id, side, round) DO UPDATE SET answer = excluded.answer, seconds = excluded.seconds,
      auto = excluded.auto, started_at = excluded.started_at, relayed = excluded.relayed, seen_at = excluded.seen_at`,
};

// The keys of a game's rows, made once (a key made anew is hashed anew at each look-up).
const SIDE_KEY = { a: 'side:a', b: 'side:b' };
const ANSWER_KEY = { a: [], b: [] };
const ROUND_KEY = [];
for (let round = 0; round < ROUNDS; round++) {
  for (const side of ['a', 'b']) ANSWER_KEY[side].push(`answer:${side}:${round}`);
  ROUND_KEY.push(`round:${round}`);
}
const roundKey = (round) => ROUND_KEY[round] ?? `round:${round}`;

// The rows of a game: key -> [statement, values].
function rowsOf(game) {
  const id = Number(game.id);
  const r = game.result;
  const rows = new Map();
  rows.set('game', [
    UPSERT.game,
    [
      id,
      game.topic,
      game.mode,
      game.status,
      game.hostName,
      game.createdAt,
      game.invitedAt ?? null,
      game.finishedAt ?? null,
      game.accepted ? 1 : 0,
      game.started.a ? 1 : 0,
      game.started.b ? 1 : 0,
      r ? r.winner : null,
      r ? r.points.a : null,
      r ? r.points.b : null,
      r ? r.totals.a : null,
      r ? r.totals.b : null,
    ],
  ]);
  for (const side of ['a', 'b']) {
    const s = game.sides[side];
    rows.set(SIDE_KEY[side], [UPSERT.side, [id, side, s.user, s.saved ? 1 : 0, s.opened]]);
    for (let round = 0; round < ROUNDS; round++) {
      rows.set(ANSWER_KEY[side][round], [
        UPSERT.answer,
        [id, side, round, s.answers[round], s.times[round], s.auto[round] ? 1 : 0, s.starts[round], s.relayed[round], s.seen[round]],
      ]);
    }
  }
  game.questionIds.forEach((qid, round) => rows.set(roundKey(round), [UPSERT.round, [id, round, qid, game.settled[round] ? 1 : 0]]));
  return rows;
}

const GAME_COLUMNS = ['id', 'topic', 'mode', 'status', 'host_name', 'created_at', 'invited_at', 'finished_at', 'accepted', 'started_a', 'started_b', 'winner', 'points_a', 'points_b', 'total_a', 'total_b'];
const SIDE_COLUMNS = ['game_id', 'side', 'player_id', 'saved', 'opened'];
const ROUND_COLUMNS = ['game_id', 'round', 'question_id', 'settled'];
const ANSWER_COLUMNS = ['game_id', 'side', 'round', 'answer', 'seconds', 'auto', 'started_at', 'relayed', 'seen_at'];

// Rows as read (objects by column) in the form rowsOf gives them: key -> [statement, values].
function rowsRead(game, sides, rounds, answers) {
  const rows = new Map();
  const keep = (key, sql, columns, row) => rows.set(key, [sql, columns.map((c) => row[c])]);
  keep('game', UPSERT.game, GAME_COLUMNS, game);
  for (const s of sides) keep(`side:${s.side}`, UPSERT.side, SIDE_COLUMNS, s);
  for (const r of rounds) keep(`round:${r.round}`, UPSERT.round, ROUND_COLUMNS, r);
  for (const a of answers) keep(`answer:${a.side}:${a.round}`, UPSERT.answer, ANSWER_COLUMNS, a);
  return rows;
}

// The game its rows give (what is not stored is not in it), a new object that shares nothing
// with them.
function gameOf(rows, version) {
  const [id, topic, mode, status, hostName, createdAt, invitedAt, finishedAt, accepted, startedA, startedB, winner, pointsA, pointsB, totalA, totalB] = rows.get('game')[1];
  const game = {
    id: String(id),
    version,
    topic,
    mode,
    status,
    hostName,
    createdAt,
    ...(invitedAt !== null ? { invitedAt } : {}),
    ...(finishedAt !== null ? { finishedAt } : {}),
    ...(accepted ? { accepted: true } : {}),
    questionIds: [],
    sides: { a: blankSide(null), b: blankSide(null) },
    settled: new Array(ROUNDS).fill(false),
    started: { a: startedA === 1, b: startedB === 1 },
    result: pointsA === null ? null : { points: { a: pointsA, b: pointsB }, totals: { a: totalA, b: totalB }, winner },
  };
  for (const x of ['a', 'b']) {
    const side = game.sides[x];
    const row = rows.get(SIDE_KEY[x]);
    if (row) {
      const [, , user, saved, opened] = row[1];
      side.user = user;
      side.saved = saved === 1;
      side.opened = opened;
    }
    for (let round = 0; round < ROUNDS; round++) {
      const answer = rows.get(ANSWER_KEY[x][round]);
      if (!answer) continue;
      const [, , , value, seconds, auto, startedAt, relayed, seenAt] = answer[1];
      side.answers[round] = value;
      side.times[round] = seconds;
      side.auto[round] = auto === 1;
      side.starts[round] = startedAt;
      side.relayed[round] = relayed;
      side.seen[round] = seenAt;
    }
  }
  for (let round = 0; round < ROUNDS; round++) {
    const row = rows.get(ROUND_KEY[round]);
    if (!row) continue;
    game.questionIds[round] = row[1][2];
    game.settled[round] = row[1][3] === 1;
  }
  return game;
}

function sameValues(x, y) {
  if (x.length !== y.length) return false;
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

async function createStore({ file = null, databaseUrl = null, walLimitBytes, checkpointIntervalMs, log = () => {} } = {}) {
  const label = databaseUrl ? 'database' : `state file ${file}`;
  const backend = databaseUrl ? await openPostgres(databaseUrl) : openSqlite(file, { walLimitBytes, checkpointIntervalMs });
  try {
    await migrate(backend, label);
  } catch (err) {
    await backend.close();
    throw err;
  }

  // A game's version and, unless it is the version known, its rows (null: no such game).
  const readGame =
    backend.gameRead ||
    (async (conn, id, { lock, known }) => {
      const version = await backend.gameVersion(conn, id, lock);
      if (version === null) return null;
      if (version === known) return { version, rows: null };
      const rows = await backend.gameRows(conn, id);
      return rows ? { version, rows } : null;
    });

  const als = new AsyncLocalStorage();
  const current = () => {
    const t = als.getStore();
    return t && t.open ? t : null;
  };
  const transactionTimes = [];

  // id -> { version, rows }: the rows of the game as committed (or read) with that version.
  const cache = new Map();
  function remember(id, version, rows) {
    cache.delete(id);
    cache.set(id, { version, rows });
    if (cache.size > CACHED_GAMES) cache.delete(cache.keys().next().value);
  }

  // Writes the rows of the changed games that differ from what was read, with the version raised;
  // the rows to keep once committed go to t.committed.
  async function flush(t) {
    for (const id of t.dirty) {
      const game = t.games.get(id);
      const rows = rowsOf(game);
      const before = t.read.get(id);
      const changedKeys = [...rows.keys()].filter((key) => !before || !before.has(key) || !sameValues(before.get(key)[1], rows.get(key)[1]));
      if (changedKeys.length === 0) continue;
      // The stored version is raised by one whatever it was (a new game's starts at 1). A game
      // not read in this transaction is a new one unless it has a version; that one, or one read
      // without its lock, may have been changed since by another process: no copy is kept.
      const known = before ? !t.unlocked.has(id) : game.version === undefined;
      game.version = (game.version ?? 0) + 1;
      // Without its own row the game's version is raised by a statement of its own, or, where the
      // backend runs two statements as one (PostgreSQL), together with the first changed row.
      let raise = !changedKeys.includes('game');
      if (raise && !backend.together) await t.conn.run(UPSERT.version, [Number(id)]);
      for (const key of changedKeys) {
        const [sql, values] = rows.get(key);
        if (raise && backend.together) {
          await t.conn.run(backend.together(UPSERT.version, sql), [Number(id), ...values]);
          raise = false;
        } else {
          await t.conn.run(sql, key === 'game' ? [...values, game.version] : values);
        }
      }
      t.read.set(id, rows);
      if (known) t.committed.push([id, game.version, rows]);
      else t.forget.push(id);
      if (t.scope) {
        if (known) t.scope.games.set(id, { version: game.version, rows });
        else t.scope.games.delete(id);
      }
    }
    t.dirty.clear();
  }

  async function tx(fn) {
    if (current()) return fn();
    for (let attempt = 1; ; attempt++) {
      const t = { open: true, conn: null, scope: null, pending: [], once: new Set(), games: new Map(), read: new Map(), dirty: new Set(), unlocked: new Set(), committed: [], forget: [] };
      const started = process.hrtime.bigint();
      let outcome;
      try {
        outcome = await backend.transaction((conn, scope) => {
          t.conn = conn;
          if (scope) {
            if (!scope.games) scope.games = new Map();
            t.scope = scope;
          }
          return als.run(t, async () => {
            let result;
            let failure = null;
            try {
              result = await fn();
            } catch (err) {
              if (!(err instanceof HttpError)) throw err;
              failure = err;
            }
            await flush(t);
            return { result, failure };
          });
        });
      } catch (err) {
        t.open = false;
        if (backend.retryable(err) && attempt < 5) continue;
        throw err;
      }
      t.open = false;
      if (transactionTimes.length < 100000) transactionTimes.push(Number(process.hrtime.bigint() - started) / 1e9);
      for (const [id, version, rows] of t.committed) remember(id, version, rows);
      for (const id of t.forget) cache.delete(id);
      for (const f of t.pending) {
        try {
          f();
        } catch (err) {
          log(`after a commit: ${err.message}`);
        }
      }
      if (outcome.failure) throw outcome.failure;
      return outcome.result;
    }
  }

  // A statement in the current transaction, or in one of its own.
  const inTx = (method) => (sql, params) => {
    const t = current();
    if (t) return t.conn[method](sql, params);
    return tx(() => current().conn[method](sql, params));
  };

  // lock false: only to look (the owner arming its timers), not to change it.
  async function loadGame(id, { lock = true } = {}) {
    const t = current();
    if (!t) return tx(() => loadGame(id, { lock }));
    if (t.games.has(id)) return t.games.get(id);
    // A copy the group left is the game as its transaction holds it: no other writer comes in
    // while the group holds the writer's lock.
    const shared = t.scope && t.scope.games.get(id);
    const kept = shared || cache.get(id);
    const found = shared ? { version: shared.version, rows: null } : await readGame(t.conn, Number(id), { lock, known: kept ? kept.version : null });
    if (found === null) return null;
    if (!lock) t.unlocked.add(id);
    let game;
    if (found.rows === null) {
      game = gameOf(kept.rows, found.version);
      t.read.set(id, kept.rows);
    } else {
      const read = found.rows;
      game = gameOf(rowsRead(read.game, read.sides, read.rounds, read.answers), Number(read.game.version));
      // Kept as the rules write them, so that a change is told from what was read. In a group the
      // rows may hold an earlier transaction's writes, which are kept only once committed.
      const rows = rowsOf(game);
      t.read.set(game.id, rows);
      if (t.scope) {
        t.scope.games.set(game.id, { version: game.version, rows });
        t.committed.push([game.id, game.version, rows]);
      } else {
        remember(game.id, game.version, rows);
      }
    }
    t.games.set(game.id, game);
    return game;
  }

  function mustTx(what) {
    const t = current();
    if (!t) throw new Error(`${what} outside a transaction`);
    return t;
  }

  return {
    kind: backend.kind,
    describe: backend.describe,
    // The SQLite connection (tests of the file read it); null for PostgreSQL.
    db: backend.db || null,
    tx,
    inTransaction: () => Boolean(current()),
    // fn as a callback that runs outside the transaction it was made in (a timer's callback is
    // in the context that armed it: firing while that transaction is still open, it would join
    // it after its writes and lose its own).
    detach: (fn) => (...args) => als.exit(() => fn(...args)),
    // fn runs after the commit (at once outside a transaction); with a key, once a transaction.
    afterCommit(fn, key = null) {
      const t = current();
      if (!t) {
        fn();
      } else if (key === null || !t.once.has(key)) {
        if (key !== null) t.once.add(key);
        t.pending.push(fn);
      }
    },
    all: inTx('all'),
    get: inTx('get'),
    run: inTx('run'),
    loadGame,
    // " FOR UPDATE" where row locks exist (PostgreSQL); SQLite's one writer needs none.
    forUpdate: backend.forUpdate,
    // Orders the transactions that take the same key until they commit (PostgreSQL advisory lock).
    async lockKey(key) {
      const t = mustTx('a lock');
      if (backend.kind === 'postgres') await t.conn.get('SELECT pg_advisory_xact_lock(hashtext(?))', [key]);
    },
    // The copy of a game that this process keeps as committed ({ version, game }), or null.
    copyOf(id) {
      const kept = cache.get(id);
      return kept ? { version: kept.version, game: gameOf(kept.rows, kept.version) } : null;
    },
    // A game as another process committed it with that version (its copyOf there): kept unless
    // this process has a newer one. Returns (a copy of) the newer of the two.
    adopt(version, game) {
      const kept = cache.get(game.id);
      if (kept && kept.version >= version) return gameOf(kept.rows, kept.version);
      const rows = rowsOf(game);
      remember(game.id, version, rows);
      return gameOf(rows, version);
    },
    // A game changed in place: its changed rows are written at the commit.
    gameChanged(game) {
      const t = mustTx('a game change');
      t.games.set(game.id, game);
      t.dirty.add(game.id);
    },
    // The next value of a counter ('next_game_id', 'next_search'); returns the value taken.
    async take(counter) {
      const t = current();
      if (!t) return tx(() => this.take(counter));
      return backend.take(t.conn, counter);
    },
    async allocateGameId() {
      return String(await this.take('next_game_id'));
    },
    // Seconds each transaction took since the last call.
    drainTransactionTimes() {
      return transactionTimes.splice(0);
    },
    close: () => backend.close(),
  };
}

module.exports = { createStore, SCHEMA_VERSION, TABLES, ROUNDS };
