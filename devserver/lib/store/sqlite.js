'use strict';
// The SQLite backend (better-sqlite3): a file, or a database in memory. One connection, so the
// transactions of the process run one after the other (a queue); SQLite's single writer stands
// in for row locks.
const { Worker } = require('node:worker_threads');
const Database = require('better-sqlite3');

// A thread with its own connection that copies the write-ahead log into the database now and
// then; the main connection then never waits for the disk.
const CHECKPOINTER = `
const { workerData, parentPort } = require('node:worker_threads');
const Database = require(workerData.module);
const db = new Database(workerData.file);
db.pragma('busy_timeout = 1000');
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
  parentPort.close();
});
`;

function startCheckpointer(file) {
  const worker = new Worker(CHECKPOINTER, { eval: true, workerData: { file, module: require.resolve('better-sqlite3'), intervalMs: 1000 } });
  worker.unref();
  return worker;
}

function openSqlite(file) {
  let db;
  try {
    db = new Database(file || ':memory:');
    db.pragma('foreign_keys = ON');
    if (file) {
      db.pragma('journal_mode = WAL');
      // A committed transaction survives a killed process; an OS crash may lose the last ones.
      db.pragma('synchronous = NORMAL');
      // Checkpoints (and their fsync) run on a thread of their own, not between two requests.
      db.pragma('wal_autocheckpoint = 0');
    }
    db.pragma('busy_timeout = 2000');
  } catch (err) {
    if (db) db.close();
    throw new Error(`state file ${file}: ${err.message}`);
  }
  const checkpointer = file ? startCheckpointer(file) : null;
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

  let queue = Promise.resolve();
  // Runs work(conn) in one transaction after those queued before it; work throwing rolls back.
  function transaction(work) {
    const run = queue.then(async () => {
      db.exec('BEGIN IMMEDIATE');
      try {
        const result = await work(conn);
        db.exec('COMMIT');
        return result;
      } catch (err) {
        if (db.inTransaction) db.exec('ROLLBACK');
        throw err;
      }
    });
    queue = run.catch(() => {});
    return run;
  }

  return {
    kind: 'sqlite',
    describe: file ? `sqlite ${file}` : 'sqlite in memory',
    db,
    forUpdate: '',
    transaction,
    retryable: () => false,
    // Tables of the database: a new one has none.
    async tables() {
      return db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'").all().map((r) => r.name);
    },
    async close() {
      await queue;
      if (checkpointer) checkpointer.postMessage('stop');
      if (db.open) db.close();
    },
  };
}

module.exports = { openSqlite };
