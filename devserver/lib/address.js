'use strict';
// The address a request came from. Behind the cluster's HAProxy (`behindProxy`), a connection
// from a loopback address carries the client's address as the last X-Forwarded-For entry (the
// one HAProxy added); otherwise, and for any other peer, it is the peer's own.
const { isLoopback } = require('./config');

function clientAddress(peer, forwardedFor, { behindProxy }) {
  const own = peer || '?';
  if (!behindProxy || typeof forwardedFor !== 'string' || !isLoopback(own.replace(/^::ffff:/, ''))) return own;
  const last = forwardedFor.split(',').pop().trim();
  return /^[0-9A-Fa-f.:]{2,45}$/.test(last) ? last : own;
}

module.exports = { clientAddress };
