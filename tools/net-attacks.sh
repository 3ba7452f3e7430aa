#!/usr/bin/env bash
# What each attack of the network tests costs a game in progress: a headless host on 127.0.0.1
# plays 900 frames at a delay of 15 ms with a joined runner that presses player 2's key again and
# again, while zephyra-test-attacker attacks (halfopen, wrongcode, trickle, flood; "none" first).
# For each: the host's frames per second over the play, its peak resident memory, and the joined
# machine's median and worst key latency (sent to delivered back in the host's stream).
#
#   tools/net-attacks.sh [RUNNER_BUILD] [TEST_BUILD]
#     RUNNER_BUILD: where zephyra-headless is (default build, the release preset)
#     TEST_BUILD:   where tests/zephyra-test-attacker is (default build-test)
set -euo pipefail
cd "$(dirname "$0")/.."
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

peak() {  # the peak resident memory of process $1 in MiB, as last seen
  awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null || true
}

run() {  # $1: the attack
  local port=$((20000 + RANDOM % 30000)) waitfor=1 mem=""
  case $1 in trickle|flood) waitfor=2 ;; esac
  (cd "$build/data" 2>/dev/null || cd "$build"; exec "$runner" --host "127.0.0.1:$port" --code "$code" \
     --wait-for "$waitfor" --tape "$work/host.tape" --trace "$work/host.json" >/dev/null 2>"$work/host.err") &
  local host=$!
  sleep 0.3
  local attack=""
  if [ "$1" != none ]; then
    "$attacker" "$1" "$port" 25 "$code" >"$work/attack.out" 2>"$work/attack.err" &
    attack=$!
    sleep 0.2
  fi
  (cd "$build/data" 2>/dev/null || cd "$build"; exec "$runner" --join "127.0.0.1:$port" --code "$code" \
     --players-here 2 --tape "$work/joiner.tape" >/dev/null 2>"$work/joiner.err") &
  local joiner=$!
  # The frames of the play by the host's trace, polled: from the first sample that has any to the
  # last one that found more.
  local first="" firstLines=0 last="" lastLines=0 lines=0
  while [ -e "/proc/$host/status" ] && ! grep -q "^State:.*Z" "/proc/$host/status" 2>/dev/null; do
    lines=0
    [ -f "$work/host.json" ] && lines=$(wc -l <"$work/host.json")
    if [ -z "$first" ] && [ "$lines" -gt 0 ]; then first=$(date +%s.%N); firstLines=$lines; fi
    if [ -n "$first" ] && [ "$lines" -gt "$lastLines" ] && [ "$lines" -gt "$firstLines" ]; then
      last=$(date +%s.%N); lastLines=$lines
    fi
    local m; m=$(peak "$host"); [ -n "$m" ] && mem=$m
    sleep 0.02
  done
  wait "$host" || true
  wait "$joiner" || true
  if [ -n "$attack" ]; then kill "$attack" 2>/dev/null || true; wait "$attack" 2>/dev/null || true; fi
  local fps="-"
  if [ -n "$first" ] && [ -n "$last" ]; then
    fps=$(echo "($lastLines - $firstLines) / ($last - $first)" | bc -l | xargs printf '%.1f')
  fi
  local latency
  latency=$(sed -n 's/^zephyra[-a-z]*: input latency: //p' "$work/joiner.err")
  printf '%-10s %8s fps %8s MiB   %s\n' "$1" "$fps" "${mem:-?}" "${latency:-no latency line: $(tail -1 "$work/joiner.err")}"
}

echo "host at delay 15 ms (66.7 frames a second at most), 900 frames; the attack runs through the play:"
echo "attack     host frame rate   host peak memory   joined machine's keys (sent to delivered)"
for attack in ${ATTACKS:-none halfopen wrongcode trickle flood}; do
  run "$attack"
done
