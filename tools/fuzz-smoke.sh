#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, ASan and UBSan, in build-fuzz/) and runs
# each for a bounded time with its seeds and dictionary. A finding fails the script and is kept in
# build-fuzz/findings/NAME/. What the runs find new stays in build-fuzz/corpus/NAME for the next run.
#
#   tools/fuzz-smoke.sh                 every target, 10 seconds each (what CI runs)
#   FUZZ_SECONDS=600 tools/fuzz-smoke.sh tape run    longer, and only these targets
#   FUZZ_FLAGS="-jobs=4 -workers=4" ...              any more libFuzzer flags
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD  # the targets run in the folder of the sprite files: every path they get is absolute
seconds=${FUZZ_SECONDS:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${FUZZ_JOBS:-6}" >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for binary in build-fuzz/tests/fuzz/fuzz-*; do
    [ -x "$binary" ] && names+=("${binary##*/fuzz-}")
  done
fi

failed=0
for name in "${names[@]}"; do
  binary=$root/build-fuzz/tests/fuzz/fuzz-$name
  corpus=$root/build-fuzz/corpus/$name
  findings=$root/build-fuzz/findings/$name
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  dict=$root/tests/fuzz/$name.dict
  [ -f "$dict" ] || dict=$root/tests/fuzz/tape.dict
  log=$root/build-fuzz/fuzz-$name.log
  # shellcheck disable=SC2086  # FUZZ_FLAGS is a list of flags
  if "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=4096 -dict="$dict" \
       -print_final_stats=1 -artifact_prefix="$findings/" ${FUZZ_FLAGS:-} "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz-$name: ${runs:-?} runs in ${seconds} s, no finding"
  else
    echo "fuzz-$name: FINDING (log $log, input in $findings/)"
    grep -E "ERROR|finding|SUMMARY|==[0-9]+==" "$log" | head -20 || tail -20 "$log"
    failed=1
  fi
done
exit $failed
