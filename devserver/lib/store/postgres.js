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

// A statement that BEGINs its transaction: the BEGIN's parse, bind and execute go ahead of the
// statement's before their one sync, so both take one round trip. Its results are BEGIN's and the
// statement's.
class BegunQuery extends pg.Query {
  requiresPreparation() {
    return true;
  }

  prepare(connection) {
    connection.parse({ text: 'BEGIN' });
    connection.bind({});
    connection.execute({});
    super.prepare(connection);
  }
}

function begunQuery(client, config) {
  return new Promise((resolve, reject) => {
    client.query(new BegunQuery(config, (err, results) => (err ? reject(err) : resolve(Array.isArray(results) ? results[results.length - 1] : results))));
  });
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
    if (open && !open.begun) {
      open.begun = true;
      return begunQuery(client, statement(sql, values));
    }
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
    // The rows of each of texts without parameters, sent together in one round trip; with begin,
    // the transaction's BEGIN goes with them when they are its first statements. (Without it, a
    // read before any statement of the transaction sees what it would see in it: what was
    // committed when it began.)
    async batch(texts, { begin = true } = {}) {
      const first = begin && Boolean(open) && !open.begun;
      if (first) open.begun = true;
      const results = await client.query({ text: [...(first ? ['BEGIN'] : []), ...texts].join('; '), types });
      return (Array.isArray(results) ? results : [results]).slice(first ? 1 : 0).map((r) => r.rows);
    },
  };
}

// A game's version and, unless it is the version known, its rows, in one call whose plans the
// connection keeps (a function of each connection's own, made before its first transaction).
// With lock the game's row is locked first; each statement of the function reads what was
// committed when it began, so the rows are read as committed by whatever the lock waited for.
// No row: no such game; a row without the game's rows: it still has the version known.
const GAME_READ = `CREATE FUNCTION pg_temp.game_read(p_id INTEGER, p_known BIGINT, p_lock BOOLEAN)
RETURNS TABLE (version BIGINT, game JSON, sides JSON, rounds JSON, answers JSON)
LANGUAGE plpgsql VOLATILE AS $$
#variable_conflict use_column
DECLARE
  v BIGINT;
BEGIN
  IF p_lock THEN
    SELECT g.version INTO v FROM games g WHERE g.id = p_id FOR UPDATE;
  ELSE
    SELECT g.version INTO v FROM games g WHERE g.id = p_id;
  END IF;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  IF v IS NOT DISTINCT FROM p_known THEN
    RETURN QUERY SELECT p_known, NULL::JSON, NULL::JSON, NULL::JSON, NULL::JSON;
    RETURN;
  END IF;
  RETURN QUERY
    SELECT g.version, row_to_json(g),
      (SELECT coalesce(json_agg(s), '[]') FROM game_sides s WHERE s.game_id = g.id),
      (SELECT coalesce(json_agg(r ORDER BY r.round), '[]') FROM rounds r WHERE r.game_id = g.id),
      (SELECT coalesce(json_agg(a), '[]') FROM answers a WHERE a.game_id = g.id)
    FROM games g WHERE g.id = p_id;
END;
$$`;

async function openPostgres(url, { poolSize = 32 } = {}) {
  const pool = new pg.Pool({ connectionString: url, max: poolSize, connectionTimeoutMillis: 5000 });
  // A connection lost while idle (the server restarted) is dropped from the pool, not fatal.
  pool.on('error', () => {});
  // The connections that have their game_read.
  const ready = new WeakSet();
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
      if (!ready.has(client)) {
        await client.query(GAME_READ);
        ready.add(client);
      }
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
    // Two statements run as one (one round trip): the first, a change, as a WITH of the second.
    together: (first, second) => `WITH first_change AS (${first}) ${second}`,
    // 40001 serialisation failure, 40P01 deadlock.
    retryable: (err) => err && (err.code === '40001' || err.code === '40P01'),
    // A counter's sequence (a value taken is not given back by a rollback).
    async take(c, counter) {
      if (!/^[a-z_]+$/.test(counter)) throw new Error(`no counter ${counter}`);
      return Number((await c.get(`SELECT nextval('${counter}_seq') AS n`)).n);
    },
    // A game's version and, unless it is `known`, its rows (null: no such game), in one round
    // trip (GAME_READ; the integers are written into the text). With
    // lock the row stays locked until the commit, and the call goes with the transaction's BEGIN;
    // a read without it needs none.
    async gameRead(c, id, { lock = true, known = null } = {}) {
      if (!Number.isSafeInteger(id) || !(known === null || Number.isSafeInteger(known))) return null;
      const [rows] = await c.batch([`SELECT * FROM pg_temp.game_read(${id}, ${known === null ? 'NULL' : known}, ${lock})`], { begin: lock });
      if (rows.length === 0) return null;
      const row = rows[0];
      return { version: Number(row.version), rows: row.game === null ? null : row };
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
