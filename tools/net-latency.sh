#!/usr/bin/env bash
# How long a key takes across machines, two ways.
#
# Key to pixel (the figure players feel): a host window and a joined window, each on a private
# Xvfb, the joined one through a relay that delays every packet (0, 50, 100 ms each way, and 100
# with 10% of the packets lost), play 2 players at delay 15. The probe (bench/window_probe.cpp)
# presses a plane's right key through XTest while its engine runs on the ground, and times the
# press to the first change of the window's pixels just above the plane, where only the take-off
# draws (the roll moves the plane along the ground, below that band). Each sample is one take-off;
# the plane stalls, crashes and stands at its start again before the next. The host window's
# player 1 and the joined window's player 2 take turns, with prediction (the host's
# --prediction 8) and in lock-step (--prediction 0), the sessions of every link and mode by turns
# (ROUNDS of them, SAMPLES samples of each in all, defaults 2 and 30): the median and the worst.
# LINKS="50 0;100 10" measures only those links (ms each way, per cent lost).
#
# Key to delivery: a headless host and a joiner on 127.0.0.1 play 600 frames at a delay of 15 ms
# while the joiner presses player 2's key again and again; once directly and once through a relay
# that delays every packet by 50 ms each way. The joiner reports, from the moment its key is sent
# (a window sends it as the key event comes) to the moment the host's stream delivers it back. The
# joiner is a headless runner, then (with Xvfb and xdotool) a window whose keys xdotool presses.
# Then the same with prediction (the host's --prediction 8), also through 100 ms each way with 10%
# loss: there every machine's own keys are delivered in its own game at once, and "own keys" is the
# time from a key's offer (the key event in a window, the frame's step for a runner) to its delivery
# in that machine's own game, for the joiner and for the host.
#
#   tools/net-latency.sh [--pixels | --delivery] [BUILD_DIR]
#
# Both parts by default. BUILD_DIR (default build-test) gives zephyra-test-relay and, for the
# delivery part, the programs; the pixel part builds and runs the release preset's zephyra and the
# probe (libxtst-dev), as players run it, and needs Xvfb and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/lib/window-joiner.sh
parts="pixels delivery"
case "${1:-}" in
  --pixels) parts=pixels; shift ;;
  --delivery) parts=delivery; shift ;;
esac
build=$(realpath "${1:-build-test}")
runner=$build/zephyra-headless
relay=$build/tests/zephyra-test-relay
[ -x "$runner" ] && [ -x "$relay" ] || { echo "build $build first (zephyra-headless, zephyra-test-relay)" >&2; exit 2; }
work=$(mktemp -d)
started=()  # the pixel part's X servers, windows and relays, ended on any way out
trap 'kill "${started[@]}" 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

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

delivery() {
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
}

# --- key to pixel ---------------------------------------------------------------------------------
# The two windows at --window-scale 2 (640 x 480, so a game row r covers window rows 2.4 r to
# 2.4 (r + 1)). A plane on the ground stands at game rows 173 to 180; the take-off's first picture
# (pose 10) also draws rows 171 and 172. Player p's band: rows 170 to 172 (window rows 408 to 414,
# none mixed with row 173 by the sharp scaling), columns 16 p - 16 to 16 p + 15 around its start.
band() { echo $((32 * $1 - 32)) 408 64 7; }
PER_PLAY=14  # samples of each player in one play: each take-off costs a life, and 16 end the play

# One window's sample: player $1's fly key goes down, 60 ms later (4 frames: the engine runs, the
# roll has not moved the plane yet, whatever the link) the right key, timed by the probe to the
# first change in the band; the fly key goes up 40 ms after that, so that it is up again before
# the plane crashes (held through the explosion, it would start the engine of the next plane).
# Appends the milliseconds to $2. DISPLAY is the window's X server.
take_off() {  # $1 player (1 or 2), $2 file, $3 window
  local fly right probe
  if [ "$1" = 1 ]; then fly=e right=w; else fly=Return right=Delete; fi
  xdotool keydown "$fly"
  sleep 0.06
  # shellcheck disable=SC2046
  "$PROBE" latency "$3" "$right" $(band "$1") >"$work/probe.out" 2>>"$work/probe.err" &
  probe=$!
  sleep 0.04
  xdotool keyup "$fly"
  wait "$probe" || true
  sed -n 's/^latency_ms=//p' "$work/probe.out" >>"$2"
}

# One session: a host window (--prediction $3) and a joined window through a relay of $1 ms each
# way losing $2 per cent (none for 0 0); $4 samples of each player. Appends to
# $work/px-$1-$2-$3-host and -joined.
pixel_session() {
  local delay=$1 loss=$2 pred=$3 samples=$4 port=$((20000 + RANDOM % 30000)) target relaypid="" i
  local da xa db xb hostpid joinpid="" hostwin joinwin="" here=$PWD
  local out=$work/px-$delay-$loss-$pred
  xvfb_start 800x600; da=$XVFB_DISPLAY xa=$XVFB_PID
  xvfb_start 800x600; db=$XVFB_DISPLAY xb=$XVFB_PID
  cd "$release/data"
  DISPLAY=$da probe_launch "$release/zephyra" --host "127.0.0.1:$port" --code latency --prediction "$pred" \
    --players-here 1 --no-overlay --window-scale 2 >/dev/null 2>"$work/px-host.err"
  hostpid=$PROBE_PID hostwin=$PROBE_WINDOW
  started+=("$xa" "$xb" "$hostpid")
  target=$port
  if [ "$delay" -gt 0 ] || [ "$loss" -gt 0 ]; then
    rm -f "$work/px-relay"
    "$relay" "$port" "$delay" "$loss" 3600 >"$work/px-relay" 2>/dev/null &
    relaypid=$!
    started+=("$relaypid")
    until [ -s "$work/px-relay" ]; do sleep 0.05; done
    read -r target <"$work/px-relay"
  fi
  # A lossy link may take longer than the joiner's 5 s to connect: it tries again (3 times at most).
  for _ in 1 2 3; do
    if DISPLAY=$db probe_launch "$release/zephyra" --join "127.0.0.1:$target" --code latency --players-here 2 \
         --no-overlay --window-scale 2 >/dev/null 2>"$work/px-joiner.err"; then
      joinpid=$PROBE_PID joinwin=$PROBE_WINDOW
      started+=("$joinpid")
      for _ in $(seq 200); do grep -q ' joined$' "$work/px-host.err" && break; sleep 0.05; done
      grep -q ' joined$' "$work/px-host.err" && break
      kill "$joinpid" 2>/dev/null || true
    fi
    echo "net-latency: the joined window did not join ($delay ms, $loss% lost)" >&2
    joinwin=""
  done
  cd "$here"
  [ -n "$joinwin" ] || samples=0
  export DISPLAY=$da
  local answers="2 0 15"
  for ((i = 0; i < samples; i++)); do
    if ((i % PER_PLAY == 0)); then
      if ((i > 0)); then  # a new play: Esc, and A at the again question (a fresh press after 0.75 s)
        xdotool key Escape; sleep 1.5; xdotool key a; sleep 0.5
      fi
      for a in $answers; do xdotool type --delay 40 "$a"; xdotool key Return; done
      sleep 0.5; xdotool key Return  # the title
      sleep 2
    fi
    if ! kill -0 "$joinpid" 2>/dev/null; then  # the host dropped it (or it left): the session is over
      sleep 0.5
      echo "$i $({ sed -n 's/.*) left (\([^)]*\)).*/\1/p' "$work/px-host.err"
                  sed -n 's/.*dropped this machine (\([^)]*\)).*/\1/p' "$work/px-joiner.err"; } | head -1)" >>"$out-dropped"
      break
    fi
    DISPLAY=$da take_off 1 "$out-host" "$hostwin"
    sleep 1.8  # the stall, the crash, the explosion: the plane stands at its start again
    DISPLAY=$db take_off 2 "$out-joined" "$joinwin"
    sleep 1.8
  done
  unset DISPLAY
  # What the programs said, for a look after a run kept with KEEP=1.
  { echo "--- host"; cat "$work/px-host.err"; echo "--- joiner"; cat "$work/px-joiner.err"; } >>"$out.log"
  kill "$hostpid" "$joinpid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$hostpid" 2>/dev/null || kill -0 "$joinpid" 2>/dev/null || break; sleep 0.05; done
  [ -n "$relaypid" ] && kill "$relaypid" 2>/dev/null
  kill "$xa" "$xb" 2>/dev/null || true
  wait 2>/dev/null || true
  started=()
}

pixels() {
  local release=$PWD/build
  cmake --preset release >/dev/null
  cmake --build --preset release --target zephyra zephyra-window-probe >/dev/null
  PROBE=$release/bench/zephyra-window-probe
  [ -x "$PROBE" ] || { echo "net-latency: $PROBE is missing (libxtst-dev?)" >&2; exit 2; }
  for tool in Xvfb xdotool; do command -v $tool >/dev/null || { echo "net-latency: $tool is not installed" >&2; exit 2; }; done
  . tools/lib/probe.sh
  local rounds=${ROUNDS:-2} samples=${SAMPLES:-30} links round link pred
  IFS=';' read -r -a links <<<"${LINKS:-0 0;50 0;100 0;100 10}"
  for ((round = 1; round <= rounds; round++)); do
    for link in "${links[@]}"; do
      for pred in 8 0; do
        # shellcheck disable=SC2086
        pixel_session $link "$pred" $(((samples + rounds - round) / rounds))
      done
    done
  done
  echo "key to the first changed pixel of its own window, delay 15 (a frame: 15.5 ms), ms, median / worst (samples):"
  printf '%-22s %-18s %-18s %-14s %-18s %-18s\n' "each way" "host's own key" "joined, predicted" "joined - host" \
    "host, lock-step" "joined, lock-step"
  cell() { [ -s "$1" ] && printf '%s / %s (%s)' "$(median <"$1")" "$(worst <"$1")" "$(wc -l <"$1")" || printf 'none'; }
  for link in "${links[@]}"; do
    read -r delay loss <<<"$link"
    local o=$work/px-$delay-$loss
    printf '%-22s %-18s %-18s %-14s %-18s %-18s\n' "$delay ms$([ "$loss" -gt 0 ] && echo ", $loss% lost")" \
      "$(cell "$o-8-host")" "$(cell "$o-8-joined")" \
      "$(awk -v j="$(median <"$o-8-joined")" -v h="$(median <"$o-8-host")" 'BEGIN { if (j != "" && h != "") printf "%+.1f", j - h }')" \
      "$(cell "$o-0-host")" "$(cell "$o-0-joined")"
  done
  for f in "$work"/px-*-dropped; do
    [ -e "$f" ] || continue
    IFS=- read -r _ delay loss pred _ <<<"$(basename "$f")"
    echo "$delay ms each way, $loss% lost, --prediction $pred: the host dropped the joined window after" \
      "$(awk '{ n += $1 } END { print n }' "$f") sample(s) in $(wc -l <"$f") session(s): $(cut -d' ' -f2- "$f" | sort -u | head -1)"
  done
  [ ! -s "$work/probe.err" ] || { echo "the probe's complaints:"; sort "$work/probe.err" | uniq -c; }
}

for part in $parts; do $part; done
