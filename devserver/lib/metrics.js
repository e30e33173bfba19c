'use strict';
// /metrics in the Prometheus text format (prom-client), one registry per server.
const client = require('prom-client');

function createMetrics() {
  const registry = new client.Registry();
  const gauge = (name, help) => new client.Gauge({ name, help, registers: [registry] });
  const liveMatches = gauge('brenvia_live_matches', 'Live games (waiting or in play) this process owns');
  const sockets = gauge('brenvia_sockets', 'Realtime connections this process holds');
  const pushStreams = gauge('brenvia_push_streams', 'Push streams this process holds');
  const outbox = gauge('brenvia_outbox_messages', 'Realtime messages queued and not acknowledged, all games');
  const outboxLargest = gauge('brenvia_outbox_largest', 'Messages in the fullest outbox of one side');
  const takeOvers = gauge('brenvia_lease_takeovers', 'Live games this process took over from another owner');
  const handOvers = gauge('brenvia_lease_handovers', 'Live games this process handed to the process that holds their channels');
  const held = gauge('brenvia_hub_held_messages', 'Messages to other processes waiting for Redis to be back');
  const dropped = new client.Counter({
    name: 'brenvia_hub_dropped_messages_total',
    help: 'Messages to other processes dropped while Redis was away (the oldest, beyond the cap)',
    registers: [registry],
  });
  let droppedSeen = 0;
  const relay = new client.Histogram({
    name: 'brenvia_relay_seconds',
    help: 'From a "sync_jawaban" received to its commit and hand-over to the opponent',
    buckets: [0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5],
    registers: [registry],
  });
  const transactions = new client.Histogram({
    name: 'brenvia_transaction_seconds',
    help: 'Transactions of the store, from their start to their commit',
    buckets: [0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 1],
    registers: [registry],
  });
  client.collectDefaultMetrics({ register: registry });

  return {
    contentType: registry.contentType,
    relay,
    async render({ owners, realtime, push, store, hub }) {
      liveMatches.set(owners.ownedCount());
      sockets.set(realtime.socketCount());
      pushStreams.set(push.streamCount());
      takeOvers.set(owners.takeOvers());
      handOvers.set(owners.handOvers());
      // The in-memory hub holds nothing back.
      if (typeof hub.heldMessages === 'function') {
        const now = hub.heldMessages();
        held.set(now.messages);
        dropped.inc(now.dropped - droppedSeen);
        droppedSeen = now.dropped;
      }
      for (const seconds of store.drainTransactionTimes()) transactions.observe(seconds);
      try {
        outbox.set((await store.get('SELECT count(*) AS n FROM outbox')).n);
        const top = await store.get('SELECT count(*) AS n FROM outbox GROUP BY game_id, side ORDER BY n DESC LIMIT 1');
        outboxLargest.set(top ? top.n : 0);
      } catch {
        // The database is away: the last figures stay.
      }
      return registry.metrics();
    },
  };
}

module.exports = { createMetrics };
