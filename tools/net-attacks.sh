#!/usr/bin/env bash
# What each attack of the network tests costs a game in progress: a headless host on 127.0.0.1
# plays 900 frames at a delay of 15 ms with a joined runner that presses player 2's key again and
# again, while zephyra-test-attacker attacks (halfopen, wrongcode, trickle, flood; "none" first).
# The half-open flood starts before the joiner comes (it used to lock joiners out); the others
# start once it is in. For each: the host's frames per second over the play (ZEPHYRA_FPS) and the
# time the play took beyond its frames' delays (the host waiting for a machine), its peak
# resident memory, and the joined runner's median and worst key latency (sent to delivered back in
# the host's stream; a runner's keys come with its frames, so a stall delays them by its length on
# top of this: a window's keys come in real time).
#
#   tools/net-attacks.sh [RUNNER_BUILD] [TEST_BUILD]
#     RUNNER_BUILD: where zephyra-headless is (default build, the release preset)
#     TEST_BUILD:   where tests/zephyra-test-attacker is (default build-test)
#   ATTACKS="trickle flood" tools/net-attacks.sh    only these; KEEP=1 keeps the logs
#   WINDOW=1 tools/net-attacks.sh    the joined machine is a window on a private Xvfb instead, its key
#                                     (Enter, player 2's) pressed every 0.4 s in real time by xdotool
#   PREDICTION=0 tools/net-attacks.sh    the host's --prediction (default: the game's, 8); with it the
#                                     trickle and the flood come in the attacker's frames (Inputs), and the
#                                     joined machine's keys are timed into its own game ("own keys")
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib/window-joiner.sh
build=$(realpath "${1:-build}")
tests=$(realpath "${2:-build-test}")
runner=$build/zephyra-headless
attacker=$tests/tests/zephyra-test-attacker
[ -x "$runner" ] && [ -x "$attacker" ] || { echo "build $build and $tests first (zephyra-headless, zephyra-test-attacker)" >&2; exit 2; }
export ASAN_OPTIONS=detect_leaks=0
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
code=attacks1

printf 'line 3\nline 0\nline 15\nline\n@900 down Esc\npress E\n' >"$work/host.tape"
for ((f = 10; f < 880; f += 20)); do
  printf '@%d down KPEnter\n@%d up KPEnter\n' "$f" "$((f + 10))"
done >"$work/joiner.tape"

peak() {  # the peak resident memory of process $1 in MiB, while it runs
  awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || true
}

attack() {  # $1: the attack, $2: the port; sets attackPid
  "$attacker" "$1" "$2" 25 "$code" >"$work/$1.out" 2>"$work/$1.err" &
  attackPid=$!
}

run() {  # $1: the attack
  local port=$((20000 + RANDOM % 30000)) waitfor=1 mem="" m
  attackPid=""
  case $1 in trickle|flood) waitfor=2 ;; esac
  (cd "$build/data" 2>/dev/null || cd "$build"; ZEPHYRA_FPS=1 exec "$runner" --host "127.0.0.1:$port" --code "$code" ${PREDICTION:+--prediction "$PREDICTION"} \
     --wait-for "$waitfor" --tape "$work/host.tape" >/dev/null 2>"$work/host.err") &
  local host=$!
  sleep 0.3
  case $1 in halfopen|trickle|flood) attack "$1" "$port"; sleep 0.2 ;; esac
  if [ -n "${WINDOW:-}" ]; then
    (cd "$build/data" 2>/dev/null || cd "$build"; window_joiner "$work/joiner.err" "$build/zephyra" \
       --join "127.0.0.1:$port" --code "$code" --players-here 2 --window-scale 1 --no-overlay) &
  else
    (cd "$build/data" 2>/dev/null || cd "$build"; exec "$runner" --join "127.0.0.1:$port" --code "$code" \
       --players-here 2 --tape "$work/joiner.tape" >/dev/null 2>"$work/joiner.err") &
  fi
  local joiner=$!
  if [ "$1" = wrongcode ]; then
    for _ in $(seq 100); do grep -q "joined the game" "$work/joiner.err" 2>/dev/null && break; sleep 0.05; done
    attack "$1" "$port"
  fi
  while [ -e "/proc/$host/status" ] && ! grep -q "^State:.*Z" "/proc/$host/status" 2>/dev/null; do
    m=$(peak "$host")
    [ -n "$m" ] && mem=$m
    sleep 0.05
  done
  wait "$host" || true
  wait "$joiner" || true
  if [ -n "$attackPid" ]; then kill "$attackPid" 2>/dev/null || true; wait "$attackPid" 2>/dev/null || true; fi
  local fps latency seconds frames stall="-"
  fps=$(sed -n 's/^zephyra-headless: play 1: .*, \([0-9.]*\) frames per second$/\1/p' "$work/host.err")
  seconds=$(sed -n 's/^zephyra-headless: play 1: [0-9]* frames in \([0-9.]*\) s.*/\1/p' "$work/host.err")
  frames=$(sed -n 's/^zephyra-headless: play 1: \([0-9]*\) frames in .*/\1/p' "$work/host.err")
  [ -n "$seconds" ] && stall=$(echo "$seconds - ${frames:-900} * 0.015" | bc -l | xargs printf '%.1f s')
  latency=$(sed -n 's/^zephyra[-a-z]*: input latency: //p' "$work/joiner.err")
  [ "${PREDICTION:-8}" = 0 ] || latency=$(sed -n 's/^zephyra[-a-z]*: own keys: //p' "$work/joiner.err")
  printf '%-10s %8s fps %7s %8s MiB   %s\n' "$1" "${fps:--}" "$stall" "${mem:-?}" \
    "${latency:-no latency line: $(tail -1 "$work/joiner.err")}"
}

echo "host at delay 15 ms (66.7 frames a second at most), 900 frames, --prediction ${PREDICTION:-8 (the default)}; the attack runs through the play:"
echo "attack     host frame rate, time stalled, peak memory   joined $([ -n "${WINDOW:-}" ] && echo window || echo runner)'s keys (sent to delivered)"
for a in ${ATTACKS:-none halfopen wrongcode trickle flood}; do
  run "$a"
done
