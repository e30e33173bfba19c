'use strict';
// The SQLite backend (better-sqlite3): a file, or a database in memory. One connection, so the
// transactions of the process run one after the other (a queue); SQLite's single writer stands
// in for row locks.
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const Database = require('better-sqlite3');

// A thread with its own connection that copies the write-ahead log back into the database (and
// waits for its disk) while the main connection writes on: a passive checkpoint never takes the
// writer's lock, so no transaction of the process waits for it. Once the log is all copied, the
// main connection's next write starts it again from its beginning and journal_size_limit cuts
// the file back. (The thread does not cut the log itself: a truncation there, while the disk
// was slow, had the main connection's BEGIN refused with "database is locked".)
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
// Never waits for the writer.
db.pragma('busy_timeout = 0');
const timer = setInterval(() => {
  try {
    db.pragma('wal_checkpoint(PASSIVE)');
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

// stop() settles once the thread has let the file go: at its answer, or at its end, which may
// have come long before (it ends at once when it cannot open the file).
function startCheckpointer(file, intervalMs) {
  const worker = new Worker(CHECKPOINTER, { eval: true, workerData: { file, module: require.resolve('better-sqlite3'), intervalMs } });
  worker.unref();
  const released = new Promise((resolve) => {
    worker.once('message', resolve);
    worker.once('exit', resolve);
  });
  return {
    stop() {
      worker.postMessage('stop');
      return released;
    },
  };
}

// The checkpointer's round may still hold the checkpoint lock, which SQLite answers with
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

// A group of transactions ends after this many of them, or once it has run this long.
const GROUP_MAX = 200;
const GROUP_MS = 5;

// A file that is not ours, or one we cannot write, is refused before anything is written to it
// (its journal mode included).

function openSqlite(file, { walLimitBytes = 64 * 1024 * 1024, checkpointIntervalMs = 1000 } = {}) {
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
    if (!known && db.prepare("SELECT count(*) AS n FROM sqlite_master WHERE type = 'table'").get().n > 0) {
      throw new Error('is a database of something else');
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
  } catch (err) {
    if (db && db.inTransaction) db.exec('ROLLBACK');
    if (db) db.close();
    throw new Error(`state file ${file}: ${err.message}`);
  }
  const checkpointer = file ? startCheckpointer(file, checkpointIntervalMs) : null;

  // When the checkpointer cannot keep up (writes without a pause: its copy seldom reaches the
  // log's end), the log is copied and truncated here, between two groups, once it has grown past
  // half its limit; the checkpointer's round in progress is not waited for below the limit.
  const walFile = file ? `${file}-wal` : null;
  let walCheckedAt = 0;
  function boundLog() {
    const t = Date.now();
    if (!walFile || t - walCheckedAt < 10) return;
    walCheckedAt = t;
    try {
      const stat = fs.statSync(walFile, { throwIfNoEntry: false });
      if (!stat || stat.size <= walLimitBytes / 2) return;
      // Past the limit the checkpointer's round in progress is waited for (up to a second).
      if (stat.size > walLimitBytes) truncateLog(db);
      else db.pragma('wal_checkpoint(TRUNCATE)');
    } catch {
      // Busy with the checkpointer: that one is at it.
    }
  }
  const statements = new Map();
  const prepared = (sql) => {
    let st = statements.get(sql);
    if (!st) {
      st = db.prepare(sql);
      statements.set(sql, st);
    }
    return st;
  };
  // Statements answer at once; the promises keep one interface with the PostgreSQL backend.
  const conn = {
    async all(sql, params = []) {
      return prepared(sql).all(...params);
    },
    async get(sql, params = []) {
      return prepared(sql).get(...params) || null;
    },
    async run(sql, params = []) {
      return { changes: prepared(sql).run(...params).changes };
    },
    async exec(sql) {
      db.exec(sql);
    },
  };

  // The transactions asked for while the event loop handles its input go together into one
  // SQLite transaction, each in a savepoint of its own (its failure rolls back its own work
  // only), with one commit for all of them: a commit's cost comes once a group. Each settles
  // only after that commit. A group starts once the loop has taken its input (setImmediate), and
  // the loop takes its input again between two groups, so a long queue never keeps it from the
  // network (it accepts one new connection a turn).
  const waiting = [];
  let running = false;
  let pass = null; // the groups running, until the queue is empty
  const control = {
    begin: db.prepare('BEGIN IMMEDIATE'),
    savepoint: db.prepare('SAVEPOINT one'),
    release: db.prepare('RELEASE one'),
    undo: db.prepare('ROLLBACK TO one'),
    commit: db.prepare('COMMIT'),
    rollback: db.prepare('ROLLBACK'),
  };
  const nextTurn = () => new Promise((resolve) => setImmediate(resolve));
  function transaction(work) {
    return new Promise((resolve, reject) => {
      waiting.push({ work, resolve, reject });
      if (!running) {
        running = true;
        pass = runGroups();
      }
    });
  }
  async function runGroups() {
    do {
      await nextTurn();
      await runGroup();
    } while (waiting.length > 0);
    running = false;
  }
  async function runGroup() {
    const group = [];
    // What the group's transactions share: they all see each other's writes. One rolled back
    // alone leaves a new scope to those after it.
    let scope = {};
    const started = performance.now();
    try {
      control.begin.run();
    } catch (err) {
      for (const job of waiting.splice(0)) job.reject(err);
      return;
    }
    const open = () => group.length < GROUP_MAX && performance.now() - started < GROUP_MS;
    // Until some work of the group has succeeded, a failure rolls back the transaction itself and
    // no savepoint is needed.
    let empty = true;
    try {
      while (open() && waiting.length > 0) {
        const job = waiting.shift();
        group.push(job);
        if (!empty) control.savepoint.run();
        try {
          job.result = await job.work(conn, scope);
          if (!empty) control.release.run();
          empty = false;
        } catch (err) {
          job.error = err;
          // An error that SQLite answers by rolling back the whole transaction takes the
          // group's earlier work with it.
          if (!db.inTransaction) throw err;
          if (empty) {
            control.rollback.run();
            control.begin.run();
          } else {
            control.undo.run();
            control.release.run();
          }
          scope = {};
        }
      }
      control.commit.run();
    } catch (err) {
      if (db.inTransaction) db.exec('ROLLBACK');
      for (const job of group) job.error = job.error || err;
    }
    boundLog();
    for (const job of group) {
      if (job.error) job.reject(job.error);
      else job.resolve(job.result);
    }
  }

  return {
    kind: 'sqlite',
    describe: file ? `sqlite ${file}` : 'sqlite in memory',
    db,
    forUpdate: '',
    transaction,
    retryable: () => false,
    // A counter kept in meta.
    async take(c, counter) {
      const row = await c.get('SELECT value FROM meta WHERE key = ?', [counter]);
      await c.run('UPDATE meta SET value = ? WHERE key = ?', [String(Number(row.value) + 1), counter]);
      return Number(row.value);
    },
    // A game's version (null: no such game); SQLite's writer lock is held already.
    async gameVersion(c, id) {
      const row = await c.get('SELECT version FROM games WHERE id = ?', [id]);
      return row ? Number(row.version) : null;
    },
    // A game's rows.
    async gameRows(c, id) {
      const game = await c.get('SELECT * FROM games WHERE id = ?', [id]);
      if (!game) return null;
      const sides = await c.all('SELECT * FROM game_sides WHERE game_id = ?', [id]);
      const rounds = await c.all('SELECT * FROM rounds WHERE game_id = ? ORDER BY round', [id]);
      const answers = await c.all('SELECT * FROM answers WHERE game_id = ?', [id]);
      return { game, sides, rounds, answers };
    },
    // Tables of the database: a new one has none.
    async tables() {
      return db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'").all().map((r) => r.name);
    },
    async close() {
      while (running) await pass;
      if (checkpointer) {
        // It has let the file go before the last connection closes it (and takes its log away).
        await checkpointer.stop();
      }
      if (db.open) {
        // The log goes back into the database, so a stopped server leaves no log behind.
        if (file) truncateLog(db);
        db.close();
      }
    },
  };
}

module.exports = { openSqlite };
