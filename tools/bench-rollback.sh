#!/bin/sh
# Prints what the rollback costs in a busy 8-player play (tools/busy-tape.sh's game at frame 700):
# the snapshot's size and the time to save and to restore it, against one 64000-byte memcpy (one
# copy of the screen) measured in the same run, and the deepest rollback (the restore plus 8 frames
# run again) as a share of one frame's delay at 15 ms, and the world's digest a network machine takes
# at every frame's end (with the trace line alone, which it hashes). Builds the release preset first.
#
#   sh tools/bench-rollback.sh [RUNS]      (RUNS: repetitions, the median counts; default 5)
set -eu
cd "$(dirname "$0")/.."
RUNS=${1:-5}
[ "$RUNS" -ge 3 ] || RUNS=3   # a median needs three

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
BENCH=$PWD/build/bench/zephyra-bench
[ -x "$BENCH" ] || { echo "bench-rollback: $BENCH is missing (is libbenchmark-dev installed?)" >&2; exit 1; }

"$BENCH" --benchmark_filter='^BM_(Memcpy64000|SnapshotSave|SnapshotRestore|Rollback8|WorldDigest|TraceLine)$' \
  --benchmark_repetitions="$RUNS" --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
  awk '
    /"name": / { name = $2; gsub(/[",]/, "", name) }
    /"real_time"/ && name ~ /_median$/ { t = $2; gsub(/[^0-9.e+]/, "", t); time[name] = t }
    /"bytes"/ && name ~ /_median$/ { b = $2; gsub(/[^0-9.e+]/, "", b); bytes = b }
    END {
      copy = time["BM_Memcpy64000_median"]
      save = time["BM_SnapshotSave_median"]; restore = time["BM_SnapshotRestore_median"]
      deep = time["BM_Rollback8_median"]
      printf "snapshot: %d bytes = %.2f screens; save %.2f us = %.1f x memcpy of 64000 bytes (%.2f us), restore %.2f us = %.1f x\n",
             bytes, bytes / 64000, save / 1000, save / copy, copy / 1000, restore / 1000, restore / copy
      printf "deepest rollback (restore + 8 frames run again): %.1f us = %.2f %% of a frame delay of 15 ms\n",
             deep / 1000, deep / 15e6 * 100
      digest = time["BM_WorldDigest_median"]; line = time["BM_TraceLine_median"]
      printf "world digest at every frame end: %.2f us (the trace line alone %.2f us) = %.3f %% of a frame delay of 15 ms\n",
             digest / 1000, line / 1000, digest / 15e6 * 100
    }'
