#!/bin/bash
# Measures the window under a private Xvfb (1920 x 1080, no window manager; the window opens at
# 1280 x 960) and prints, for this build's zephyra and for each other zephyra binary named on the
# command line (an older build, to compare), side by side:
#   - CPU seconds per wall second of the game (all its threads) and of the X server, and the
#     game's wake-ups (context switches) per second, in each state of a scripted 2-player game at
#     delay 15: the first question, the title, play, the pause, the again question;
#   - the mean frame interval of that play, and the peak resident memory (VmHWM);
#   - start to the first mapped window and to the first non-black pixel (median of STARTS starts,
#     default 11, by turns with every other program and with the peer games);
#   - key to the first changed pixel in play at delay 15 (median of 9: Esc in play, until the
#     results show);
#   - the same CPU figures in busy play: the busy 8-player tape replayed at delay 15 ("busy");
#   - frames per second at delay 0, against the headless runner on the same frames: 8 players and
#     8 clouds with nobody at the keys (three plays), and the busy 8-player tape replayed (three
#     runs; by a zephyra that replays tapes); each by turns with the runner, the fastest counts.
#
#   bash tools/bench-window.sh [OTHER_ZEPHYRA]...
#
# Peer games are started the same way, by turns with the others, for the start-up figures and the
# peak memory 3 s after the start (they are only run, never driven): BENCH_PEERS holds their
# command lines separated by ';' (default Debian's triplane in a 1280 x 800 window when
# /usr/games/triplane is installed; BENCH_PEERS= for none).
#
# Builds the release preset first. Needs Xvfb, xdotool and the probe (bench/, with libxtst-dev).
# STATE_SECONDS (default 4) is how long each state is measured; BENCH_SHOTS=DIR keeps a screenshot
# of the window in each state there (ImageMagick's import), to see that the script drove the game.
set -eu
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target zephyra zephyra-headless zephyra-window-probe >/dev/null  # what it runs
BUILD=$PWD/build
DATA=$BUILD/data
PROBE=$BUILD/bench/zephyra-window-probe
[ -x "$PROBE" ] || { echo "bench-window: $PROBE is missing (libbenchmark-dev, libxtst-dev?)" >&2; exit 1; }
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "bench-window: $tool is not installed" >&2; exit 1; }
done
PROGRAMS=("$BUILD/zephyra" "$@")
STATE_SECONDS=${STATE_SECONDS:-4}
STARTS=${STARTS:-11}
PEERS=()
if [ -n "${BENCH_PEERS+set}" ]; then
  IFS=';' read -r -a PEERS <<<"$BENCH_PEERS"
elif [ -x /usr/games/triplane ]; then
  PEERS=("/usr/games/triplane -nofullscreen -4")
fi

WORK=$(mktemp -d)
XVFB=
GAME=
cleanup() {
  [ -n "$GAME" ] && kill "$GAME" 2>/dev/null || true
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

. tools/lib/probe.sh
xvfb_start 1920x1080 "$WORK/xvfb.err"
XVFB=$XVFB_PID
export DISPLAY=$XVFB_DISPLAY
unset WAYLAND_DISPLAY

# --- measuring ---------------------------------------------------------------
# Nanoseconds on the CPU of all threads of process $1.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
# Context switches of all threads of process $1.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { s += $2 } END { printf "%.0f\n", s }'
}
now_ns() { date +%s%N; }
# Prints "GAME_CPU XSERVER_CPU WAKEUPS" per second over STATE_SECONDS.
measure() {
  local g0 x0 s0 t0 g1 x1 s1 t1
  g0=$(cpu_ns "$GAME"); x0=$(cpu_ns "$XVFB"); s0=$(switches "$GAME"); t0=$(now_ns)
  sleep "$STATE_SECONDS"
  g1=$(cpu_ns "$GAME"); x1=$(cpu_ns "$XVFB"); s1=$(switches "$GAME"); t1=$(now_ns)
  awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) \
    'BEGIN { printf "%.4f %.4f %.0f\n", g / t, x / t, s / (t / 1e9) }'
}

# --- driving -----------------------------------------------------------------
WINDOW=
# Starts program $1 in the data directory; sets GAME and WINDOW, prints "MAPPED_MS PICTURE_MS".
start_game() {
  local here=$PWD
  cd "$DATA"
  ZEPHYRA_FPS=1 probe_launch "$1" 2>>"$WORK/game.err"
  cd "$here"
  GAME=$PROBE_PID
  WINDOW=$PROBE_WINDOW
}
# Starts peer command line $1 (word-split) in the work folder, prints "MAPPED_MS PICTURE_MS"; with
# $2 = memory, waits 3 s and prints its peak resident memory (kB) third. Ends it at once (a peer may
# not end on a polite signal).
start_peer() {
  local line pid mem=""
  # shellcheck disable=SC2086
  line=$(cd "$WORK" && "$PROBE" launch -- $1 2>>"$WORK/peer.err") || true
  pid=$(echo "$line" | sed -n 's/.*pid=\([0-9]*\).*/\1/p')
  [ -n "$pid" ] || return 0
  if [ "${2:-}" = memory ]; then
    sleep 3
    mem=$(awk '/VmHWM/ { print $2 }' /proc/"$pid"/status 2>/dev/null)
  else
    sleep 0.3
  fi
  kill -9 "$pid" 2>/dev/null || true
  echo "$line $mem" | sed 's/.*mapped_ms=\([0-9.]*\) picture_ms=\([0-9.]*\) *\(.*\)/\1 \2 \3/'
}
end_game() {
  kill "$GAME" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$GAME" 2>/dev/null || break; sleep 0.05; done
  GAME=
}
shot() { [ -z "${BENCH_SHOTS:-}" ] || import -window "$WINDOW" "$BENCH_SHOTS/$SHOT_PREFIX-$1.png" 2>/dev/null || true; }
tap() { xdotool keydown "$1"; sleep "${2:-0.25}"; xdotool keyup "$1"; }
answer() { xdotool type --delay 40 "$1"; xdotool key Return; }
questions() { answer "$1"; answer "$2"; answer "$3"; sleep 0.5; }

FLY=(e KP_Enter bracketright u KP_Subtract x n slash)
RIGHT=(w KP_Decimal bracketleft y KP_Prior z b period)

# --- one program ---------------------------------------------------------------
# Prints "name value" lines for program $1.
bench_program() {
  local program=$1 i
  # The states of a 2-player game at delay 15.
  start_game "$program" >/dev/null
  : >"$WORK/game.err"
  sleep 1
  shot question
  echo "question $(measure)"
  questions 2 0 15
  shot title
  echo "title $(measure)"
  xdotool key Return
  sleep 0.5
  xdotool keydown e keydown KP_Enter
  sleep 0.5
  tap w 0.1
  tap Delete 0.1
  shot play
  echo "play $(measure)"
  xdotool keyup e keyup KP_Enter
  tap Tab
  sleep 1
  shot pause
  echo "pause $(measure)"
  tap Escape
  sleep 1
  shot again
  echo "again $(measure)"
  echo "rss_kb $(awk '/VmHWM/ { print $2 }' /proc/"$GAME"/status)"
  tap a
  sleep 0.5

  # Key to pixel in play at delay 15: Esc, until the results replace the sky at the top left.
  : >"$WORK/latency"
  for i in $(seq 9); do
    questions 2 0 15
    xdotool key Return
    sleep 0.8
    "$PROBE" latency "$WINDOW" Escape 0 0 640 36 | sed 's/latency_ms=//' >>"$WORK/latency" || true
    sleep 0.9  # the again question takes a fresh press only 0.75 s after the results
    tap a
    sleep 0.3
  done
  echo "latency_ms $(median <"$WORK/latency")"
  # the mean frame interval of a play without a pause (the first of those), from its frame-rate line
  awk '/game 2:/ { printf "frame_interval_ms %.3f\n", 1000 / $9; if ($13 == "median") print "frame_median_ms", $15 }' \
    "$WORK/game.err"
  end_game

  # 8 players and 8 clouds at delay 0, nobody at the keys: the frames per second of a play
  # that the headless runner can play alike (the same answers, Esc after as many frames). Three
  # plays, each followed by the runner on its frames; the fastest of each counts.
  local run frames
  : >"$WORK/idle8"
  for run in 1 2 3; do
    start_game "$program" >/dev/null
    : >"$WORK/game.err"
    sleep 0.5
    questions 8 8 0
    xdotool key Return
    sleep 0.5
    if [ $run = 1 ]; then
      shot idle8
      echo "idle8 $(measure)"
    else
      sleep "$STATE_SECONDS"
    fi
    tap Escape
    sleep 0.5
    end_game  # its frame-rate line comes as it ends
    frames=$(awk '/game 1:/ { print $4; exit }' "$WORK/game.err")
    [ -n "$frames" ] || continue
    echo "window $frames $(awk '/game 1:/ { print $9; exit }' "$WORK/game.err")" >>"$WORK/idle8"
    printf 'line 8\nline 8\nline 0\nline\n@%s down Esc\npress E\n' "$frames" >"$WORK/h.tape"
    printf 'line 8\nline 8\nline 0\nline\n@1 down Esc\npress E\n' >"$WORK/hs.tape"
    echo "headless 0 $(headless_fps "$WORK/h.tape" "$frames" "$WORK/hs.tape" 1)" >>"$WORK/idle8"
  done
  awk '$1 == "window" && $3 > w { w = $3; f = $2 } $1 == "headless" && $3 > h { h = $3 }
       END { if (w) { print "idle8_frames", f; print "idle8_fps", w; print "idle8_headless", h } }' "$WORK/idle8"

  # The busy 8-player tape of tools/bench-frame.sh, replayed in the window (by a zephyra that
  # replays tapes): every frame of it as the headless runner plays it.
  if "$program" --help 2>/dev/null | grep -q -- --replay; then
    LEVEL=3200 tape 40000 >"$WORK/busy.tape"
    tape 1 >"$WORK/busy-setup.tape"
    # The same busy play at delay 15, replayed at its pace: the game's and the X server's CPU
    # (the conversion and the copies of the changed rectangles).
    sed 's/^line 0$/line 15/' "$WORK/busy.tape" >"$WORK/busy15.tape"
    (cd "$DATA" && exec "$program" --replay "$WORK/busy15.tape" >/dev/null 2>&1) &
    GAME=$!
    sleep 3
    echo "busy $(measure)"
    end_game
    local run replay
    : >"$WORK/busy"
    for run in 1 2 3; do  # window and runner by turns, the fastest of each counts (a busy machine)
      (cd "$DATA" && exec env ZEPHYRA_FPS=1 "$program" --replay "$WORK/busy.tape" >/dev/null 2>"$WORK/replay.err") &
      replay=$!
      for _ in $(seq 600); do grep -q "replay is over" "$WORK/replay.err" && break; sleep 0.1; done
      kill $replay 2>/dev/null || true
      wait $replay 2>/dev/null || true
      awk '/frames in/ { f += $4; t += $7 } END { if (t > 0) printf "window %d %.0f\n", f, f / t }' \
        "$WORK/replay.err" >>"$WORK/busy"
      echo "headless 0 $(headless_fps "$WORK/busy.tape" $((GAMES * 40000)) "$WORK/busy-setup.tape" 1)" >>"$WORK/busy"
    done
    awk '$1 == "window" && $3 > w { w = $3; f = $2 } $1 == "headless" && $3 > h { h = $3 }
         END { print "busy_frames", f; print "busy_fps", w; print "busy_headless", h }' "$WORK/busy"
  fi
}

# A tape of GAMES games of $1 frames each: 8 players, 8 clouds, delay 0, every player flying the
# same round again and again (rolls, takes off, climbs, flies level for LEVEL frames firing every
# four, dives into the ground). The busy game flies long rounds, so that its plays last long
# enough for the one full present at each play's start to weigh little.
GAMES=2
tape() { sh tools/busy-tape.sh "$GAMES" "$1" "${LEVEL:-100}"; }

# Frames per second of the headless runner on tape $1 of $2 frames in all, less the start-up and
# questions (tape $3 of the same games, one frame each).
# (the fastest of $4 runs, default 3).
headless_fps() {
  local t0 t1 t2 run
  for run in $(seq "${4:-3}"); do
    t0=$(now_ns)
    (cd "$DATA" && ../zephyra-headless --tape "$1" >/dev/null)
    t1=$(now_ns)
    (cd "$DATA" && ../zephyra-headless --tape "$3" >/dev/null)
    t2=$(now_ns)
    awk -v f="$2" -v busy=$((t1 - t0)) -v setup=$((t2 - t1)) 'BEGIN { printf "%.0f\n", f / ((busy - setup) / 1e9) }'
  done | sort -g | tail -1
}

# --- all programs, side by side ---------------------------------------------------
# Start-up first: every program and peer by turns, STARTS rounds (the machine's load falls on all alike).
COLUMNS_ALL=$((${#PROGRAMS[@]} + ${#PEERS[@]}))
for j in $(seq "$COLUMNS_ALL"); do : >"$WORK/starts$j"; done
for round in $(seq "$STARTS"); do
  for j in $(seq "$COLUMNS_ALL"); do
    if [ "$j" -le ${#PROGRAMS[@]} ]; then
      start_game "${PROGRAMS[$((j - 1))]}" >>"$WORK/starts$j"
      sleep 0.3
      end_game
    else
      start_peer "${PEERS[$((j - ${#PROGRAMS[@]} - 1))]}" "$([ "$round" = 1 ] && echo memory)" >>"$WORK/starts$j"
    fi
  done
done
for j in $(seq "$COLUMNS_ALL"); do
  {
    echo "start_mapped_ms $(awk '{ print $1 }' "$WORK/starts$j" | median)"
    echo "start_picture_ms $(awk '{ print $2 }' "$WORK/starts$j" | median)"
    awk 'NF >= 3 { print "peer_rss_kb", $3 }' "$WORK/starts$j"
  } >"$WORK/result$j"
done

n=0
for program in "${PROGRAMS[@]}"; do
  n=$((n + 1))
  SHOT_PREFIX=$n
  bench_program "$program" >>"$WORK/result$n"
done
n=$COLUMNS_ALL

column() { awk -v key="$1" -v field="$2" '$1 == key { print $field }' "$WORK/result$3"; }
row() {
  local label=$1 key=$2 field=$3 j
  printf '%-44s' "$label"
  for j in $(seq $n); do printf ' %14s' "$(column "$key" "$field" $j)"; done
  printf '\n'
}
printf '%-44s' "figure"
for j in $(seq $n); do
  if [ "$j" = 1 ]; then
    label="this build"
  elif [ "$j" -le ${#PROGRAMS[@]} ]; then
    label=$(basename "$(dirname "${PROGRAMS[$((j - 1))]}")")/$(basename "${PROGRAMS[$((j - 1))]}")
  else
    label="peer $(basename "${PEERS[$((j - ${#PROGRAMS[@]} - 1))]%% *}")"
  fi
  printf ' %14s' "$label"
done
printf '\n'
for state in question title play pause again idle8 busy; do
  row "CPU s/s, game, $state" $state 2
  row "CPU s/s, X server, $state" $state 3
  row "wake-ups per second, $state" $state 4
done
row "frame interval at delay 15 (mean, ms)" frame_interval_ms 2
row "frame interval at delay 15 (median, ms)" frame_median_ms 2
row "peak resident memory (kB)" rss_kb 2
row "start to first mapped window (ms, median)" start_mapped_ms 2
row "start to first non-black pixel (ms, median)" start_picture_ms 2
if [ ${#PEERS[@]} -gt 0 ]; then
  row "peer's peak memory 3 s after its start (kB)" peer_rss_kb 2
  # Each program's first picture against the fastest peer's in the same run.
  best=$(for j in $(seq $((${#PROGRAMS[@]} + 1)) $n); do column start_picture_ms 2 $j; done | sort -g | head -1)
  printf '%-44s' "  first picture / fastest peer's"
  for j in $(seq ${#PROGRAMS[@]}); do
    printf ' %14s' "$(awk -v a="$(column start_picture_ms 2 $j)" -v b="$best" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b }')"
  done
  printf '\n'
fi
row "key to first changed pixel (ms, median)" latency_ms 2
# The headless runner's frames per second on the same plays, and the window's share of them.
ratio_rows() {
  local label=$1 key=$2 j
  row "$label: frames" ${key}_frames 2
  row "$label: frames per second" ${key}_fps 2
  row "  headless runner, the same frames" ${key}_headless 2
  printf '%-44s' "  window / headless"
  for j in $(seq $n); do
    printf ' %14s' "$(awk -v w="$(column ${key}_fps 2 $j)" -v h="$(column ${key}_headless 2 $j)" \
      'BEGIN { if (h > 0 && w > 0) printf "%.2f", w / h }')"
  done
  printf '\n'
}
ratio_rows "8 players, 8 clouds, delay 0, no keys" idle8
ratio_rows "busy 8-player tape, delay 0 (replayed)" busy
