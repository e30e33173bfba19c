'use strict';
// The REST routers' JSON body parser takes every request as express.json did: the same body,
// the same error status and type.
const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const zlib = require('node:zlib');
const express = require('express');
const { jsonBody } = require('../lib/json-body');

const LIMIT = 64;

function serve(parser) {
  const app = express();
  app.post('/', parser, (req, res) => res.json({ body: req.body === undefined ? '(none)' : req.body }));
  // eslint-disable-next-line no-unused-vars
  app.use((err, req, res, next) => res.status(err.status || 500).json({ type: err.type || null }));
  return new Promise((resolve) => {
    const server = app.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// One request written as given: its headers (a missing length is sent chunked) and body.
function send(port, headers, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ port, host: '127.0.0.1', method: 'POST', path: '/', headers }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const json = 'application/json';
const sized = (body, type = json) => ({ headers: { ...(type ? { 'Content-Type': type } : {}), 'Content-Length': Buffer.byteLength(body) }, body });

test('the JSON body parser answers as express.json', async (t) => {
  const mine = await serve(jsonBody({ limit: LIMIT }));
  const theirs = await serve(express.json({ limit: LIMIT, strict: false, type: () => true }));
  t.after(() => {
    mine.close();
    theirs.close();
  });
  const gzipped = zlib.gzipSync('{"nonce":"7"}');
  const cases = [
    ['an object', sized('{"nonce":"12345"}'), 200],
    ['with its charset', sized('{"nonce":"1"}', 'application/json; charset=utf-8'), 200],
    ['the charset in capitals', sized('{"nonce":"1"}', 'Application/JSON; Charset=UTF-8'), 200],
    ['no content type', sized('{"a":[1,2]}', null), 200],
    ['another content type', sized('{"a":1}', 'text/plain'), 200],
    ['any JSON value', sized('"text"'), 200],
    ['a leading byte-order mark', sized('\ufeff{"a":1}'), 200],
    ['an empty body', sized(''), 200],
    ['not UTF-8 bytes', { headers: { 'Content-Type': json, 'Content-Length': 4 }, body: Buffer.from([0x22, 0xff, 0x41, 0x22]) }, 200],
    ['a body at the limit', sized(`"${'x'.repeat(LIMIT - 2)}"`), 200],
    ['a body past the limit', sized(`"${'x'.repeat(LIMIT)}"`), 413],
    ['not JSON', sized('{"nonce":'), 400],
    ['only spaces', sized('   '), 400],
    ['another charset', sized('{"a":1}', 'application/json; charset=latin1'), 415],
    ['sent in chunks', { headers: { 'Content-Type': json }, body: '{"a":"b"}' }, 200],
    ['chunks past the limit', { headers: { 'Content-Type': json }, body: `"${'x'.repeat(LIMIT)}"` }, 413],
    ['compressed', { headers: { 'Content-Type': json, 'Content-Encoding': 'gzip', 'Content-Length': gzipped.length }, body: gzipped }, 200],
  ];
  for (const [name, { headers, body }, status] of cases) {
    const got = await send(mine.address().port, headers, body);
    const expected = await send(theirs.address().port, headers, body);
    assert.deepEqual(got, expected, name);
    assert.equal(got.status, status, name);
  }
});
