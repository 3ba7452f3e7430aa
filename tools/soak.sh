#!/usr/bin/env bash
# A long soak: TAPES random tapes (default 500) from seed SEED (default 1000, past the test
# suite's few) through the sanitizer build's runner, in JOBS parallel parts (default 4).
#
#   tools/soak.sh [TAPES [SEED [JOBS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
tapes=${1:-500} seed=${2:-1000} jobs=${3:-4}
cmake --preset test >/dev/null
cmake --build --preset test -j6 >/dev/null
part=$(( (tapes + jobs - 1) / jobs ))
pids=()
for ((j = 0; j < jobs; ++j)); do
  first=$(( seed + j * part ))
  count=$(( tapes - j * part < part ? tapes - j * part : part ))
  [ "$count" -gt 0 ] || break
  ZEPHYRA_SOAK_TAPES=$count ZEPHYRA_SOAK_SEED=$first \
    build-test/tests/test-program --gtest_filter='Soak.*' --gtest_brief=1 >"build-test/soak-$j.log" 2>&1 &
  pids+=($!)
done
status=0
for ((j = 0; j < ${#pids[@]}; ++j)); do
  wait "${pids[$j]}" || { status=1; echo "soak part $j failed:"; tail -30 "build-test/soak-$j.log"; }
  grep '^soak:' "build-test/soak-$j.log" || true
done
exit $status
