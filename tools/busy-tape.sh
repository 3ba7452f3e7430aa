#!/bin/sh
# Prints a busy 8-player tape for the benchmarks: GAMES games of FRAMES frames each, 8 players,
# 8 clouds, delay 0, every player flying the same round again and again (rolls, takes off, climbs
# to a height of its own, flies level for LEVEL frames firing every four, dives into the ground).
#
#   sh tools/busy-tape.sh GAMES FRAMES [LEVEL]     (LEVEL: default 100)
set -eu
awk -v games="$1" -v frames="$2" -v level="${3:-100}" -v every=4 -v stagger=26 '
  function emit(f, step) { if (f < frames) out[f] = out[f] "@" f " " step "\n" }
  function tap(f, key) { emit(f, "down " key); emit(f + 1, "up " key) }
  BEGIN {
    split("E Enter RBracket U KPMinus X N Slash", fly, " ")
    split("Q KP0 P T KP5 Extra V Comma", left, " ")
    split("W KPPeriod LBracket Y KP9 Z B Period", right, " ")
    for (g = 1; g <= games; ++g) {
      print "line 8"; print "line 8"; print "line 0"; print "line"
      delete out
      for (p = 1; p <= 8; ++p) {
        climb = 10 + 7 * ((p * 3) % 8)    # its own height, rows 150 up to 52
        first = 1 + int(stagger * (p - 1))
        emit(first, "down " fly[p])        # the fly key stays down: the engine runs
        # A round: 40 frames rolling, the take-off, the climb, level flight firing every
        # few frames, three left turns into a dive, the crash, the 51 frames of the explosion.
        for (s = first; s < frames; s += 97 + level + int(1.5 * climb)) {
          tap(s + 40, right[p])
          tap(s + 40 + climb, left[p])
          for (f = s + 44 + climb; f < s + 40 + climb + level; f += every) { emit(f, "up " fly[p]); emit(f + 1, "down " fly[p]) }
          for (k = 0; k < 3; ++k) tap(s + 40 + climb + level + 2 * k, left[p])
        }
      }
      for (f = 1; f < frames; ++f) printf "%s", out[f]
      print "@" frames " down Esc"
      print (g < games ? "press A" : "press E")
    }
  }'
