'use strict';
// Server state with an optional JSON snapshot, rewritten atomically (temp file + rename) after changes.
const fs = require('node:fs');
const path = require('node:path');

const VERSION = 1;

function emptyState() {
  return { version: VERSION, nextGameId: 1001, users: {}, games: {}, h2h: {}, registrations: {}, nonces: {} };
}

function isPlainObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

function readSnapshot(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code === 'ENOENT') return emptyState();
    throw new Error(`state file ${file}: ${err.message}`);
  }
  let data;
  try {
    data = JSON.parse(text);
  } catch (err) {
    throw new Error(`state file ${file} is not JSON: ${err.message}`);
  }
  if (!isPlainObject(data) || data.version !== VERSION) throw new Error(`state file ${file} has an unknown format`);
  const state = emptyState();
  for (const key of ['users', 'games', 'h2h', 'registrations', 'nonces']) {
    if (data[key] !== undefined) {
      if (!isPlainObject(data[key])) throw new Error(`state file ${file}: "${key}" must be an object`);
      state[key] = data[key];
    }
  }
  if (Number.isInteger(data.nextGameId) && data.nextGameId > 0) state.nextGameId = data.nextGameId;
  return state;
}

function createStore({ file = null } = {}) {
  const state = file ? readSnapshot(file) : emptyState();
  let pending = false;
  let extra = () => ({});

  function writeNow() {
    pending = false;
    if (!file) return;
    const tmp = path.join(path.dirname(file), `.${path.basename(file)}.${process.pid}.tmp`);
    fs.writeFileSync(tmp, JSON.stringify({ ...state, ...extra() }));
    fs.renameSync(tmp, file);
  }

  return {
    state,
    // Other parts (the nonce book) add their own members to the snapshot.
    setSnapshotExtra(fn) {
      extra = fn;
    },
    changed() {
      if (!file || pending) return;
      pending = true;
      setImmediate(() => {
        if (pending) writeNow();
      });
    },
    flush() {
      if (file) writeNow();
    },
    allocateGameId() {
      const id = String(state.nextGameId);
      state.nextGameId += 1;
      return id;
    },
  };
}

module.exports = { createStore };
