'use strict';
// The server's suites once more with the state in PostgreSQL: starts a database server of its
// own on a free loopback port (a fresh initdb in a temporary folder), runs `node --test` with
// BRENVIA_TEST_DATABASE pointing at it (every server of the suites keeps its state in a schema
// of its own there), and stops it. Extra arguments go to node --test.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startPostgres } = require('../cluster/services');

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-pg-'));
  fs.chmodSync(dir, 0o711);
  const pg = await startPostgres({ dir, fast: true });
  let status = 1;
  try {
    const child = spawn(process.execPath, ['--test', ...process.argv.slice(2)], {
      cwd: path.join(__dirname, '..'),
      stdio: 'inherit',
      env: { ...process.env, BRENVIA_TEST_DATABASE: pg.url },
    });
    const stop = () => child.kill('SIGTERM');
    process.on('SIGINT', stop);
    process.on('SIGTERM', stop);
    status = await new Promise((resolve) => child.on('exit', (code) => resolve(code === null ? 1 : code)));
  } finally {
    await pg.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
  process.exit(status);
}

main().catch((err) => {
  process.stderr.write(`postgres pass: ${err.message}\n`);
  process.exit(1);
});
