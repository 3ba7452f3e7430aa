#!/usr/bin/env bash
# The first flight's take-off window: player 1 holds E from frame 1 and presses W once, for a press
# of T ms starting D ms after the roll began, at several frame delays. A take-off counts when, 40
# frames after W is let go (time to level off before the ceiling), the plane is in the gentle
# 30-degree climb (one step of turn), flying above the stall speed, and has lost no life. Prints, for each delay and press length, the
# start times (ms after the roll began) that take off so, in steps of 25 ms.
#
# The runner's tapes are exact: a press of T ms at delay D is T/D frames (at least one). With
# --window it then presses the same keys in the real window under a private Xvfb (xdotool, the
# window's own trace), with and without --tap-turns, and prints the turn steps each press gave.
#
#   tools/takeoff.sh [BUILD_DIR] [--window]      (default build-test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-test}")
[ -x "$build/zephyra-headless" ] || { echo "build $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0

# Plane 1's pose, lives, airborne and speed in frame $2 of trace $1.
plane1() {
  sed -n "${2}p" "$1" | grep -o '"planes":\[{[^}]*}' |
    sed 's/.*"pose":\([0-9-]*\),"lives":\([0-9]*\),.*"airborne":\([a-z]*\),.*"speed":\([0-9.e+-]*\),.*/\1 \2 \3 \4/'
}

# 1 when the plane is in the gentle climb then: pose 10, airborne, above the stall, no life lost.
gentle() {  # pose lives airborne speed
  [ "$1" = 10 ] && [ "$2" = 16 ] && [ "$3" = true ] && awk "BEGIN { exit !($4 > 3.0) }"
}

delays=(10 15 20 30 45 60)
presses=(1f 60 80 100 120 150 200)  # 1f: one frame, what --tap-turns makes of a short press
echo "take-off window by delay and press length (start of the W press, ms after E went down)"
printf '%-8s' "delay"
for t in "${presses[@]}"; do printf '%-16s' "${t/1f/one frame}"; done
echo
for d in "${delays[@]}"; do
  printf '%-8s' "$d ms"
  for t in "${presses[@]}"; do
    first="" last="" count=0
    for ((start = 200; start <= 3000; start += 25)); do
      on=$(( (start + d - 1) / d ))  # the frame whose delay the press falls in
      ((on >= 2)) || on=2
      if [ "$t" = 1f ]; then held=1; else held=$(( (t + d / 2) / d )); ((held >= 1)) || held=1; fi
      off=$((on + held))
      check=$((off + 40))
      printf 'line 2\nline 0\nline %d\nline\n@1 down E\n@%d down W\n@%d up W\n@%d down Esc\npress E\n' \
        "$d" "$on" "$off" "$((check + 1))" >"$work/t.tape"
      (cd "$build/data" && "$build/zephyra-headless" --tape "$work/t.tape" --trace "$work/t.json" >/dev/null)
      # shellcheck disable=SC2046
      if gentle $(plane1 "$work/t.json" "$check"); then
        [ -n "$first" ] || first=$start
        last=$start
        count=$((count + 1))
      fi
    done
    if ((count == 0)); then printf '%-16s' "never"; else printf '%-16s' "$first-$last ($count)"; fi
  done
  echo
done
echo "(in brackets: how many of the 25 ms steps in that range take off; the rest stall or turn too far)"

[ "${2:-}" = --window ] || exit 0
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "no Xvfb or xdotool: no window run" >&2; exit 0; }

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
read -r display <&"$fd"
export DISPLAY=":$display"

# One window game at delay 15: E held, W pressed for $2 ms after $3 ms of roll; prints the steps
# turned (the pose about 40 frames later, 9 being none) and whether it is the gentle climb.
window_run() {  # $1: extra option or "", $2: press ms, $3: start ms
  rm -f "$work/w.json"
  (cd "$build/data" && exec "$build/zephyra" $1 --players 2 --clouds 0 --delay 15 --window-scale 1 \
     --trace "$work/w.json" >/dev/null 2>&1) &
  local pid=$! window=""
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$pid" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 0.5
  xdotool key Return; sleep 0.5
  xdotool keydown e; sleep "$(awk "BEGIN { print $3 / 1000 }")"
  xdotool keydown w; sleep "$(awk "BEGIN { print $2 / 1000 }")"; xdotool keyup w
  sleep 0.6
  xdotool keyup e key Escape; sleep 1; xdotool key e  # after the again question's grace
  sleep 1; xdotool key space                           # and the final screen's
  wait "$pid" || true
  local last pose
  last=$(wc -l <"$work/w.json")
  read -r pose lives air speed < <(plane1 "$work/w.json" "$last")
  local steps=$(( (pose - 9 + 12) % 12 ))
  if gentle "$pose" "$lives" "$air" "$speed"; then echo "$steps gentle"; else echo "$steps"; fi
}

echo
echo "in the window at delay 15, W pressed 700 ms after E: turn steps of each of 3 presses"
for mode in "" --tap-turns; do
  for t in 60 100 150; do
    results=()
    for _ in 1 2 3; do results+=("$(window_run "$mode" "$t" 700)"); done
    printf '%-12s %3d ms: %s\n' "${mode:-plain}" "$t" "$(IFS=,; echo "${results[*]}")"
  done
done
