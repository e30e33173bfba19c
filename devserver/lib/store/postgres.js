'use strict';
// The PostgreSQL backend (node-postgres): a pool of connections; each transaction takes one.
// Row locks (SELECT ... FOR UPDATE on the game) order the changes of one game; a transaction
// that loses a deadlock or a serialisation check is run again.
const pg = require('pg');
const { maskedUrl } = require('../config');

// BIGINT (times in ms, counts) read as numbers: every value stored is below 2^53.
const types = {
  getTypeParser(oid, format) {
    if (oid === 20) return (text) => Number(text);
    return pg.types.getTypeParser(oid, format);
  },
};

// Errors of a database that is away (restarting, unreachable): the request may be tried again.
const AWAY_CODES = new Set(['ECONNREFUSED', 'ECONNRESET', 'EPIPE', 'ETIMEDOUT', '57P01', '57P02', '57P03', '08000', '08001', '08003', '08004', '08006']);

function unavailable(err) {
  const away = AWAY_CODES.has(err && err.code) || /Connection terminated|connection timeout|timeout exceeded when trying to connect|Client has encountered a connection error/i.test((err && err.message) || '');
  if (!away) return err;
  const e = new Error('the database is not reachable; try again');
  e.status = 503;
  e.unavailable = true;
  e.cause = err;
  return e;
}

// "?" placeholders, as SQLite writes them, become $1, $2, ...
function numbered(sql) {
  let n = 0;
  return sql.replace(/\?/g, () => `$${++n}`);
}

// Each text is a prepared statement of its own on every connection (parsed and planned once
// there); texts beyond the first PREPARED (built from a list of ids) are parsed each time.
const PREPARED = 500;
const prepared = new Map(); // sql -> { name, text }

function statement(sql, values) {
  let known = prepared.get(sql);
  if (!known) {
    known = { name: prepared.size < PREPARED ? `s${prepared.size + 1}` : undefined, text: numbered(sql) };
    if (known.name) prepared.set(sql, known);
  }
  return { name: known.name, text: known.text, values, types };
}

// A connection's statements; in a transaction (open: { begun }) BEGIN goes with the first one.
function wrap(client, open = null) {
  const begin = async () => {
    if (open && !open.begun) {
      open.begun = true;
      await client.query('BEGIN');
    }
  };
  const query = async (sql, values) => {
    await begin();
    return client.query(statement(sql, values));
  };
  return {
    async all(sql, params = []) {
      return (await query(sql, params)).rows;
    },
    async get(sql, params = []) {
      const rows = (await query(sql, params)).rows;
      return rows.length > 0 ? rows[0] : null;
    },
    async run(sql, params = []) {
      return { changes: (await query(sql, params)).rowCount };
    },
    async exec(sql) {
      await begin();
      await client.query(sql);
    },
    // The rows of a text without parameters; the first of a transaction is sent with its BEGIN,
    // in one round trip.
    async opening(sql) {
      if (!open || open.begun) return (await client.query({ text: sql, types })).rows;
      open.begun = true;
      const results = await client.query({ text: `BEGIN; ${sql}`, types });
      return results[results.length - 1].rows;
    },
  };
}

async function openPostgres(url, { poolSize = 32 } = {}) {
  const pool = new pg.Pool({ connectionString: url, max: poolSize, connectionTimeoutMillis: 5000 });
  // A connection lost while idle (the server restarted) is dropped from the pool, not fatal.
  pool.on('error', () => {});
  const client = await pool.connect();
  client.release();

  async function transaction(work) {
    let client;
    try {
      client = await pool.connect();
    } catch (err) {
      throw unavailable(err);
    }
    let broken = false;
    const open = { begun: false };
    try {
      const result = await work(wrap(client, open));
      if (open.begun) await client.query('COMMIT');
      return result;
    } catch (err) {
      try {
        if (open.begun) await client.query('ROLLBACK');
      } catch {
        broken = true;
      }
      throw unavailable(err);
    } finally {
      client.release(broken);
    }
  }

  return {
    kind: 'postgres',
    describe: `postgres ${maskedUrl(url)}`,
    forUpdate: ' FOR UPDATE',
    transaction,
    direct: wrap(pool),
    // 40001 serialisation failure, 40P01 deadlock.
    retryable: (err) => err && (err.code === '40001' || err.code === '40P01'),
    // A counter's sequence (a value taken is not given back by a rollback).
    async take(c, counter) {
      if (!/^[a-z_]+$/.test(counter)) throw new Error(`no counter ${counter}`);
      return Number((await c.get(`SELECT nextval('${counter}_seq') AS n`)).n);
    },
    // A game's version (null: no such game), with lock its row locked until the commit. The
    // lock comes in a statement of its own: a row that it waited for is read as committed by
    // the transaction it waited for, and so is every row read by the next statement. (The id,
    // an integer, is written into the text, so that the first read of a transaction goes with
    // its BEGIN.)
    async gameVersion(c, id, lock = true) {
      if (!Number.isSafeInteger(id)) return null;
      const rows = await c.opening(`SELECT version FROM games WHERE id = ${id}${lock ? ' FOR UPDATE' : ''}`);
      return rows.length > 0 ? Number(rows[0].version) : null;
    },
    // A game's rows (its version among those of the game).
    async gameRows(c, id) {
      return c.get(
        `SELECT row_to_json(g) AS game,
           (SELECT coalesce(json_agg(s), '[]') FROM game_sides s WHERE s.game_id = g.id) AS sides,
           (SELECT coalesce(json_agg(r ORDER BY r.round), '[]') FROM rounds r WHERE r.game_id = g.id) AS rounds,
           (SELECT coalesce(json_agg(a), '[]') FROM answers a WHERE a.game_id = g.id) AS answers
         FROM games g WHERE g.id = ?`,
        [id],
      );
    },
    async tables() {
      const rows = await wrap(pool).all("SELECT tablename AS name FROM pg_tables WHERE schemaname = current_schema()");
      return rows.map((r) => r.name);
    },
    async close() {
      await pool.end();
    },
  };
}

module.exports = { openPostgres };
