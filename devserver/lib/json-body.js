'use strict';
// A JSON body parser for a router's every request whatever its type, non-strict (any JSON
// value), bodies up to `limit` bytes. The requests the clients send, a plain body of a known
// length in UTF-8, are read here in one pass; any other (compressed, chunked, another charset,
// a length past the limit) goes to express.json, which answers it as before. Errors carry the
// status and type of express.json's, which the error handler turns into its replies.
const express = require('express');

const PLAIN_TYPES = new Set(['application/json', 'application/json; charset=utf-8']);

function requestError(status, message, type) {
  const err = new Error(message);
  err.status = status;
  err.statusCode = status;
  err.expose = true;
  err.type = type;
  return err;
}

function jsonBody({ limit }) {
  const general = express.json({ limit, strict: false, type: () => true });
  return (req, res, next) => {
    const { headers } = req;
    const declared = headers['content-length'];
    const type = headers['content-type'];
    const plain =
      !req.readableEnded &&
      headers['content-encoding'] === undefined &&
      headers['transfer-encoding'] === undefined &&
      declared !== undefined &&
      /^[0-9]{1,6}$/.test(declared) &&
      Number(declared) <= limit &&
      (type === undefined || PLAIN_TYPES.has(type.toLowerCase()));
    if (!plain) {
      general(req, res, next);
      return;
    }
    const length = Number(declared);
    const chunks = [];
    let received = 0;
    let done = false;
    const finish = (err) => {
      if (done) return;
      done = true;
      req.removeListener('data', onData);
      req.removeListener('end', onEnd);
      req.removeListener('error', onError);
      next(err);
    };
    const onData = (chunk) => {
      received += chunk.length;
      chunks.push(chunk);
    };
    const onError = () => finish(requestError(400, 'request aborted', 'request.aborted'));
    const onEnd = () => {
      if (received !== length) {
        finish(requestError(400, 'request size did not match content length', 'request.size.invalid'));
        return;
      }
      let text = (chunks.length === 1 ? chunks[0] : Buffer.concat(chunks, received)).toString('utf8');
      if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
      try {
        // An empty body is an empty object, as express.json has it.
        req.body = text.length === 0 ? {} : JSON.parse(text);
      } catch {
        finish(requestError(400, 'request body is not valid JSON', 'entity.parse.failed'));
        return;
      }
      finish();
    };
    req.on('data', onData);
    req.on('end', onEnd);
    req.on('error', onError);
  };
}

module.exports = { jsonBody };
