'use strict';

// A game's rounds and the record of one side of it, as the rules keep it and the store reads it.
const ROUNDS = 6;

function blankSide(user) {
  return {
    user,
    answers: new Array(ROUNDS).fill(null),
    times: new Array(ROUNDS).fill(null),
    auto: new Array(ROUNDS).fill(false),
    starts: new Array(ROUNDS).fill(null),
    relayed: new Array(ROUNDS).fill(null),
    seen: new Array(ROUNDS).fill(null),
    opened: null,
    saved: false,
  };
}

module.exports = { ROUNDS, blankSide };
