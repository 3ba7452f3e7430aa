// Long tapes for comparing the runner built for the web with the native one: node tapes.js DIR.
// Each is made from a fixed seed, so every run plays the same games: all eight players rolling,
// taking off, turning and firing for thousands of frames among clouds, planes shot down and
// crashing, a second game after "(A)gain", typed answers with corrections.
'use strict';
const fs = require('fs');
const path = require('path');

// Fly/fire, left, right of players 1 to 8 (players 2, 5 and 8 through their other keys too).
const PLAYERS = [
  ['E', 'Q', 'W'], ['KPEnter', 'Insert', 'Delete'], ['RBracket', 'P', 'LBracket'], ['U', 'T', 'Y'],
  ['KPMinus', 'KP5', 'KP9'], ['X', 'Extra', 'Z'], ['N', 'V', 'B'], ['KPSlash', 'Comma', 'Period'],
];
const OTHER_KEYS = { KPEnter: 'Enter', Insert: 'KP0', Delete: 'KPPeriod', KP9: 'PageUp', KPSlash: 'Slash' };

function random(seed) {  // a small LCG: the same tapes on every machine
  let s = seed >>> 0;
  return () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296;
}

// One play of `frames` frames for `players` players: keys held and let go at random, with each
// player's fly key held most of the time and turns short, so that planes take off and meet.
function play(lines, rnd, players, frames) {
  const held = new Set();
  const step = (frame, word, key) => lines.push(`@${frame} ${word} ${key}`);
  for (let f = 1; f < frames; ++f) {
    for (let p = 0; p < players; ++p) {
      const [fly, left, right] = PLAYERS[p].map((k) => (rnd() < 0.3 && OTHER_KEYS[k]) || k);
      const r = rnd();
      if (r < 0.02) {
        for (const k of PLAYERS[p]) if (held.has(k)) { step(f, 'up', k); held.delete(k); }
      } else if (r < 0.07 && !held.has(PLAYERS[p][0])) {
        step(f, 'down', fly);                 // the engine, or a shot in the air
        held.add(PLAYERS[p][0]);
      } else if (r < 0.10 && held.has(PLAYERS[p][0])) {
        step(f, 'up', fly);
        held.delete(PLAYERS[p][0]);
      } else if (r < 0.14) {
        step(f, 'press', rnd() < 0.6 ? right : left);  // a one-frame turn
      } else if (r < 0.15) {
        step(f, 'down', right);               // a long turn, let go later
        held.add(PLAYERS[p][2]);
      } else if (r < 0.17 && held.has(PLAYERS[p][2])) {
        step(f, 'up', right);
        held.delete(PLAYERS[p][2]);
      }
    }
    if (rnd() < 0.003) { step(f, 'down', 'Tab'); lines.push('up Tab', 'press Tab'); }  // a pause, and on
  }
  step(frames, 'down', 'Esc');
}

const TAPES = {
  // Eight players and eight clouds at full speed, then "(E)nough".
  'eight-players': (rnd) => {
    const lines = ['# eight players, eight clouds, no delay', 'line 8', 'line 8', 'line 0', 'line'];
    play(lines, rnd, 8, 2100);
    lines.push('press E');
    return lines;
  },
  // Corrected answers, a delay, two games in a row with different players and clouds.
  'two-games': (rnd) => {
    const lines = ['# corrected answers; two games', 'type 9', 'press Backspace', 'line 5', 'line 3',
      'line 15', 'line'];
    play(lines, rnd, 5, 1800);
    lines.push('press A', 'line 7', 'type 12', 'press Backspace', 'press Backspace', 'line 2', 'line -1', 'line');
    play(lines, rnd, 7, 2000);
    lines.push('press E');
    return lines;
  },
};

const dir = process.argv[2] || '.';
fs.mkdirSync(dir, { recursive: true });
let seed = 14;
for (const [name, make] of Object.entries(TAPES)) {
  fs.writeFileSync(path.join(dir, name + '.tape'), make(random(seed++)).join('\n') + '\n');
  console.log(path.join(dir, name + '.tape'));
}
