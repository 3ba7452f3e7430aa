#!/usr/bin/env bash
# The input latency a joined machine sees: a headless host and a headless joiner on 127.0.0.1
# play 600 frames at a delay of 15 ms while the joiner presses a key every 30 frames; once
# directly and once through a relay that delays every packet by 50 ms each way. The joiner
# reports, from the moment it sends a key to the moment the host's stream delivers it back.
#
#   tools/net-latency.sh [BUILD_DIR]     (default build-test; needs zephyra-test-relay from the tests)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-test}")
runner=$build/zephyra-headless
relay=$build/tests/zephyra-test-relay
[ -x "$runner" ] && [ -x "$relay" ] || { echo "build $build first (zephyra-headless, zephyra-test-relay)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'line 2\nline 0\nline 15\nline\n@600 down Esc\npress E\n' >"$work/host.tape"
for ((f = 10; f < 580; f += 30)); do
  printf '@%d down Enter\n@%d up Enter\n' "$f" "$((f + 15))"
done >"$work/joiner.tape"

run() {  # $1: label, $2: extra delay in ms each way (0: no relay)
  local port=$((20000 + RANDOM % 30000)) target relaypid=""
  export ASAN_OPTIONS=detect_leaks=0
  (cd "$build/data" && "$runner" --host "127.0.0.1:$port" --wait-for 1 --tape "$work/host.tape" \
     >/dev/null 2>"$work/host.err") &
  local hostpid=$!
  target=$port
  if [ "$2" -gt 0 ]; then
    coproc RELAY { "$relay" "$port" "$2" 0 60; }
    read -r target <&"${RELAY[0]}"
    relaypid=$RELAY_PID
  fi
  sleep 0.2
  (cd "$build/data" && "$runner" --join "127.0.0.1:$target" --players-here 2 --tape "$work/joiner.tape" \
     >/dev/null 2>"$work/joiner.err")
  wait "$hostpid"
  [ -n "$relaypid" ] && kill "$relaypid" 2>/dev/null && wait "$relaypid" 2>/dev/null || true
  printf '%-28s %s\n' "$1" "$(sed -n 's/^zephyra-headless: input latency: //p' "$work/joiner.err")"
}

echo "delay 15 ms a frame; latency of the joined machine's keys, sent to delivered:"
run "127.0.0.1" 0
run "127.0.0.1, +50 ms each way" 50
