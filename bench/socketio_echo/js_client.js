'use strict';
// The reference measurement: the official JavaScript client against the echo server.
//   node js_client.js <url> <sequential count> <burst count>
// Prints one JSON line: {"p50_us", "p99_us", "burst_seconds", "cpu_sequential_us",
// "cpu_burst_us"} (the CPU times of this process over the measured round trips and over the
// burst); exits 2 when an echo is not the message sent, in order. Every emit asks for an
// acknowledgement, as the game's client does, and a run ends only when each came back.
const path = require('path');
const { io } = require(path.join(__dirname, '../../tests/interop/node_modules/socket.io-client'));
const { message } = require('./message');

const [url, sequentialText, burstText] = process.argv.slice(2);
const sequential = Number(sequentialText);
const burst = Number(burstText);
const warmup = Math.min(1000, sequential);

const socket = io(url, { transports: ['websocket'], reconnection: false });

function expectEcho(arg, i) {
  if (!arg || arg.jawaban !== message(i).jawaban) {
    console.error(`echo ${i} came back as ${JSON.stringify(arg)}`);
    process.exit(2);
  }
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

function cpuMicros() {
  const { user, system } = process.cpuUsage();
  return user + system;
}

function runSequential(done) {
  const samples = [];
  let cpuStart = 0;
  let i = 0;
  let started = 0n;
  let acknowledged = 0;
  const next = () => {
    started = process.hrtime.bigint();
    socket.emit('echo', message(i), () => { acknowledged += 1; });
  };
  socket.on('message', (arg) => {
    const elapsed = Number(process.hrtime.bigint() - started) / 1000;
    expectEcho(arg, i);
    if (i >= warmup) samples.push(elapsed);
    i += 1;
    if (i === warmup) cpuStart = cpuMicros();
    if (i < sequential + warmup) next();
    else {
      socket.off('message');
      if (acknowledged !== sequential + warmup) {
        console.error(`${acknowledged} of ${sequential + warmup} round trips acknowledged`);
        process.exit(2);
      }
      const cpu = cpuMicros() - cpuStart;
      samples.sort((a, b) => a - b);
      done(percentile(samples, 0.5), percentile(samples, 0.99), cpu);
    }
  });
  next();
}

function runBurst(done) {
  let received = 0;
  let acknowledged = 0;
  const cpuStart = cpuMicros();
  const started = process.hrtime.bigint();
  const finishWhenWhole = () => {
    if (received === burst && acknowledged === burst) {
      done(Number(process.hrtime.bigint() - started) / 1e9, cpuMicros() - cpuStart);
    }
  };
  socket.on('message', (arg) => {
    expectEcho(arg, received);
    received += 1;
    finishWhenWhole();
  });
  const onAcknowledged = () => {
    acknowledged += 1;
    finishWhenWhole();
  };
  for (let i = 0; i < burst; i++) socket.emit('echo', message(i), onAcknowledged);
}

socket.on('connect', () => {
  runSequential((p50, p99, cpuSequential) => {
    runBurst((seconds, cpuBurst) => {
      console.log(JSON.stringify({
        p50_us: p50,
        p99_us: p99,
        burst_seconds: seconds,
        cpu_sequential_us: cpuSequential,
        cpu_burst_us: cpuBurst,
      }));
      socket.disconnect();
    });
  });
});
socket.on('connect_error', (error) => {
  console.error(`connect_error: ${error.message}`);
  process.exit(1);
});
