#!/bin/sh
# Prints what one frame of a busy 8-player game costs the headless runner, as a multiple of one
# 64000-byte memcpy measured in the same run. Builds the release preset first.
#
#   sh tools/bench-frame.sh [RUNS]      (RUNS: timed runs of each tape, the fastest counts; default 5)
#
# The game: 8 players, 8 clouds, delay 0, 50 games of 2000 frames (100000 frames). Every player
# flies the same round again and again: rolls, takes off, climbs to a height of its own, levels off
# and fires, then dives into the ground. On average about half the planes are in the air, a
# quarter explode and four to five bullets are in flight. The frames' cost is the time of that
# tape less the time of a tape with the same 50 games of one frame each (start-up, questions,
# title screens and sprite loading), divided by the frames between the two. The second tape
# carries the first one after its last step, read but never played, so that reading the tape
# counts in neither.
set -eu
cd "$(dirname "$0")/.."
RUNS=${1:-5}
GAMES=50
FRAMES=2000

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
BUILD=$PWD/build
[ -x "$BUILD/bench/zephyra-bench" ] || { echo "bench-frame: $BUILD/bench/zephyra-bench is missing (is libbenchmark-dev installed?)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# One tape: $1 frames per game.
tape() { sh tools/busy-tape.sh "$GAMES" "$1"; }
tape $FRAMES >"$WORK/busy.tape"
tape 1 >"$WORK/setup.tape"
cat "$WORK/busy.tape" >>"$WORK/setup.tape"

# The fastest of RUNS runs of a tape, in nanoseconds.
fastest() {
  best=
  i=0
  while [ $i -lt "$RUNS" ]; do
    start=$(date +%s%N)
    (cd "$BUILD/data" && ../zephyra-headless --tape "$1" >/dev/null)
    end=$(date +%s%N)
    t=$((end - start))
    if [ -z "$best" ] || [ $t -lt "$best" ]; then best=$t; fi
    i=$((i + 1))
  done
  echo "$best"
}

# The median of RUNS repetitions (three at least, or there is no median) of the 64000-byte copy, in ns.
memcpy_ns() {
  "$BUILD/bench/zephyra-bench" --benchmark_filter='^BM_Memcpy64000$' --benchmark_repetitions="$(( RUNS < 3 ? 3 : RUNS ))" \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    awk '/"name": "BM_Memcpy64000_median"/ { m = 1 } m && /"real_time"/ { gsub(/[^0-9.e+]/, "", $2); print $2; exit }'
}

copy1=$(memcpy_ns)
busy=$(fastest "$WORK/busy.tape")
setup=$(fastest "$WORK/setup.tape")
copy2=$(memcpy_ns)

awk -v busy="$busy" -v setup="$setup" -v c1="$copy1" -v c2="$copy2" -v frames=$((GAMES * FRAMES - GAMES)) 'BEGIN {
  copy = (c1 + c2) / 2
  frame = (busy - setup) / frames
  printf "busy 8-player frame: %.2f us = %.1f x memcpy of 64000 bytes (%.2f us; %.2f and %.2f)\n",
         frame / 1000, frame / copy, copy / 1000, c1 / 1000, c2 / 1000
  printf "(%d frames in %.3f s, less %.3f s of start-up, setup and loading)\n", frames + 50, busy / 1e9, setup / 1e9
}'
