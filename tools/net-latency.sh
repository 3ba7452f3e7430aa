#!/usr/bin/env bash
# The input latency a joined machine sees: a headless host and a joiner on 127.0.0.1 play 600
# frames at a delay of 15 ms while the joiner presses player 2's key again and again; once directly
# and once through a relay that delays every packet by 50 ms each way. The joiner reports, from the
# moment its key is sent (a window sends it as the key event comes) to the moment the host's stream
# delivers it back. The joiner is a headless runner, then (with Xvfb and xdotool) a window whose
# keys xdotool presses. Then the same with prediction (the host's --prediction 8), also through
# 100 ms each way with 10% loss: there every machine's own keys are delivered in its own game at
# once, and "own keys" is the time from a key's offer (the key event in a window, the frame's
# step for a runner) to its delivery in that machine's own game, for the joiner and for the host.
#
#   tools/net-latency.sh [BUILD_DIR]     (default build-test; needs zephyra-test-relay from the tests)
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib/window-joiner.sh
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

run() {  # $1: label, $2: extra delay in ms each way (0: no relay), $3: "window" for a window joiner,
        # $4: the host's prediction window (default 0), $5: per cent of packets lost (default 0)
  local port=$((20000 + RANDOM % 30000)) target relaypid=""
  export ASAN_OPTIONS=detect_leaks=0
  (cd "$build/data" && "$runner" --host "127.0.0.1:$port" --code latency --wait-for 1 --prediction "${4:-0}" \
     --tape "$work/host.tape" >/dev/null 2>"$work/host.err") &
  local hostpid=$!
  target=$port
  if [ "$2" -gt 0 ]; then
    coproc RELAY { "$relay" "$port" "$2" "${5:-0}" 60; }
    read -r target <&"${RELAY[0]}"
    relaypid=$RELAY_PID
  fi
  sleep 0.2
  if [ "${3:-}" = window ]; then
    (cd "$build/data" && window_joiner "$work/joiner.err" "$build/zephyra" --join "127.0.0.1:$target" --code latency \
       --players-here 2 --window-scale 1)
  else
    (cd "$build/data" && "$runner" --join "127.0.0.1:$target" --code latency --players-here 2 --tape "$work/joiner.tape" \
       >/dev/null 2>"$work/joiner.err")
  fi
  wait "$hostpid"
  [ -n "$relaypid" ] && kill "$relaypid" 2>/dev/null && wait "$relaypid" 2>/dev/null || true
  if [ "${4:-0}" -gt 0 ]; then
    printf '%-48s joiner %s\n' "$1" "$(sed -n 's/^zephyra[-a-z]*: own keys: //p' "$work/joiner.err")"
    printf '%-48s host   %s\n' "" "$(sed -n 's/^zephyra[-a-z]*: own keys: //p' "$work/host.err")"
    printf '%-48s        %s\n' "" "$(sed -n 's/^zephyra[-a-z]*: prediction: //p' "$work/joiner.err")"
  else
    printf '%-48s %s\n' "$1" "$(sed -n 's/^zephyra[-a-z]*: input latency: //p' "$work/joiner.err")"
  fi
}

echo "delay 15 ms a frame; latency of the joined machine's keys, sent to delivered:"
run "runner, 127.0.0.1" 0
run "runner, 127.0.0.1, +50 ms each way" 50
windows=false
command -v Xvfb >/dev/null && command -v xdotool >/dev/null && [ -x "$build/zephyra" ] && windows=true
if $windows; then
  run "window, 127.0.0.1" 0 window
  run "window, 127.0.0.1, +50 ms each way" 50 window
fi
echo "with prediction (--prediction 8): own keys offered to delivered in the machine's own game:"
run "runner, 127.0.0.1, +50 ms each way" 50 "" 8
if $windows; then
  run "window, 127.0.0.1, +50 ms each way" 50 window 8
  run "window, 127.0.0.1, +100 ms each way, 10% loss" 100 window 8 10
fi
