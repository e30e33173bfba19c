'use strict';
// Compressed payloads: Base64 text of a zlib stream holding UTF-8 JSON.
const zlib = require('node:zlib');

function compressJson(value) {
  return zlib.deflateSync(Buffer.from(JSON.stringify(value), 'utf8')).toString('base64');
}

function decompressJson(text) {
  return JSON.parse(zlib.inflateSync(Buffer.from(text, 'base64')).toString('utf8'));
}

module.exports = { compressJson, decompressJson };
