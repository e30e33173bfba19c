'use strict';
// Errors with their HTTP status, and the one express error handler that turns every error into
// its status and JSON reply.

// An error whose message is safe to show to the client, with its HTTP status.
class HttpError extends Error {
  constructor(status, message, extra) {
    super(message);
    this.status = status;
    this.extra = extra || null;
  }
}

// An error of the Graph emulation, replied as Graph's {"error":{"message","type","code"}}.
class GraphError extends Error {
  constructor(status, code, type, message) {
    super(message);
    this.status = status;
    this.code = code;
    this.type = type;
  }
}

const badRequest = (msg) => new HttpError(400, msg);
const forbidden = (msg) => new HttpError(403, msg);
const notFound = (msg) => new HttpError(404, msg);
const conflict = (msg) => new HttpError(409, msg);

// Errors of express itself and of its body parsers carry a 4xx status and a type.
function requestError(err) {
  if (!err || !Number.isInteger(err.status) || err.status < 400 || err.status > 499) return null;
  if (err.type === 'entity.parse.failed') return { status: 400, message: 'request body is not valid JSON' };
  if (err.type === 'entity.too.large') return { status: 413, message: 'request body is too large' };
  if (err instanceof URIError) return { status: 400, message: 'path is not valid percent-encoding' };
  return { status: err.status, message: 'bad request' };
}

// Options: log(line) for unexpected errors; graphPrefix, the mount path whose replies take
// Graph's error shape; extraFor(req) adds members to the replies of HttpErrors (the REST nonce).
function createErrorHandler({ log, graphPrefix = null, extraFor = () => ({}), describe = (req) => req.method }) {
  // eslint-disable-next-line no-unused-vars
  return async (err, req, res, next) => {
    const url = req.originalUrl || '';
    const graph = graphPrefix !== null && (url === graphPrefix || /^[/?]/.test(url.slice(graphPrefix.length))) && url.startsWith(graphPrefix);
    let status;
    let body;
    const known = requestError(err);
    if (err instanceof GraphError) {
      status = err.status;
      body = { error: { message: err.message, type: err.type, code: err.code } };
    } else if (err instanceof HttpError) {
      status = err.status;
      let extra = {};
      try {
        extra = await extraFor(req);
      } catch {
        // No nonce to hand out (the database is away): the error goes without it.
      }
      body = { ...(err.extra || {}), error: err.message, ...extra };
    } else if (err && err.unavailable) {
      status = 503;
      body = graph ? { error: { message: err.message, type: 'OAuthException', code: 2 } } : { error: err.message };
    } else if (known) {
      status = known.status;
      body = graph ? { error: { message: known.message, type: 'OAuthException', code: 100 } } : { error: known.message };
    } else {
      log(`internal error on ${describe(req)}: ${err && err.message}`);
      status = 500;
      body = graph ? { error: { message: 'An unexpected error has occurred.', type: 'OAuthException', code: 2 } } : { error: 'internal error' };
    }
    if (res.headersSent) {
      res.end();
      return;
    }
    res.status(status).json(body);
  };
}

module.exports = { HttpError, GraphError, badRequest, forbidden, notFound, conflict, createErrorHandler };
