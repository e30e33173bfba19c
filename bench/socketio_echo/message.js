'use strict';
// The message both clients send: a live answer as the game sends it.
exports.message = (i) => ({ action: 'sync_jawaban', jawaban: 'Jawaban nomor ' + i, time: 3.25, isHost: true });
