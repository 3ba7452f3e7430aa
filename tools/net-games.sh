#!/usr/bin/env bash
# Many games of several runners with prediction through relays: every joined machine's confirmed
# trace must be the host's, and the host's recording must replay it alone. Each joiner has a relay
# of its own that delays (DELAY ms each way, up to 20 more at random) and loses LOSS per cent.
#
# Then what prediction cost: the host's corrections, deepest one and waits for the window, and the
# joined machines' waits (in all and the most of one), and the frames each lengthened to keep in
# step (the clocks), and the host's frames a second in play. FRAME_DELAY is the game's delay a
# frame (default 5 ms, a fast game), PREDICTION the host's window (default 8).
#
#   tools/net-games.sh [MACHINES] [GAMES] [DELAY] [LOSS] [BUILD_DIR]    (defaults 8 100 30 5 build-test)
set -euo pipefail
cd "$(dirname "$0")/.."
machines=${1:-8} games=${2:-100} delay=${3:-30} loss=${4:-5}
build=$(realpath "${5:-build-test}")
runner=$build/zephyra-headless
relay=$build/tests/zephyra-test-relay
[ -x "$runner" ] && [ -x "$relay" ] || { echo "build $build first (zephyra-headless, zephyra-test-relay)" >&2; exit 2; }
work=$(mktemp -d)
relays=()
trap 'kill "${relays[@]}" $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0

keys=(- "E Q W" "Enter KP0 KPPeriod" "RBracket P LBracket" "U T Y" "KPMinus KP5 KP9" "X Extra Z" "N V B" "Slash Comma Period")
flight() {  # player, first frame, frames, game
  read -r fly left right <<<"${keys[$1]}"
  local f=$2 end=$(($2 + $3)) n=0
  printf '@%d:%d down %s\n@%d:%d down %s\n@%d:%d up %s\n' "$4" "$f" "$fly" "$4" $((f + 45)) "$right" "$4" $((f + 48)) "$right"
  for ((f = $2 + 70; f < end; f += 23, n++)); do
    local turn=$right; ((n % 3)) && turn=$left
    printf '@%d:%d down %s\n@%d:%d up %s\n@%d:%d up %s\n@%d:%d down %s\n' "$4" "$f" "$turn" "$4" $((f + 3)) "$turn" \
      "$4" $((f + 5)) "$fly" "$4" $((f + 7)) "$fly"
  done
}
for ((g = 1; g <= games; g++)); do
  printf 'line %d\nline 2\nline %d\nline\n' "$machines" "${FRAME_DELAY:-5}"
  flight 1 1 150 "$g"
  printf '@%d:160 down Esc\n%s\n' "$g" "$([ "$g" -lt "$games" ] && echo 'press A' || echo 'press E')"
done >"$work/host.tape"
for ((j = 2; j <= machines; j++)); do
  for ((g = 1; g <= games; g++)); do flight "$j" $((3 * j)) 150 "$g"; done >"$work/j$j.tape"
done

port=$((20000 + RANDOM % 30000))
(cd "$build/data" && ZEPHYRA_FPS=1 "$runner" --host "127.0.0.1:$port" --code games --wait-for $((machines - 1)) --prediction "${PREDICTION:-8}" \
   --tape "$work/host.tape" --trace "$work/host.json" --record "$work/host.rec" >/dev/null 2>"$work/host.err") &
host=$!
for ((j = 2; j <= machines; j++)); do
  "$relay" "$port" "$delay" "$loss" 3600 20 >"$work/relay$j" 2>/dev/null &
  relays+=("$!")
  until [ -s "$work/relay$j" ]; do sleep 0.05; done
  read -r target <"$work/relay$j"
  (cd "$build/data" && "$runner" --join "127.0.0.1:$target" --code games --players-here "$j" --tape "$work/j$j.tape" \
     --trace "$work/j$j.json" >/dev/null 2>"$work/j$j.err") &
done
status=0
wait "$host" || { echo "the host ended with status $?:"; tail -3 "$work/host.err"; status=1; }
sleep 2
(cd "$build/data" && "$runner" --tape "$work/host.rec" --trace "$work/replay.json" >/dev/null 2>&1) || true
frames=$(wc -l <"$work/host.json")
same=0
for ((j = 2; j <= machines; j++)); do
  if cmp -s "$work/j$j.json" "$work/host.json"; then same=$((same + 1)); else echo "machine of player $j: its trace differs"; status=1; fi
done
cmp -s "$work/replay.json" "$work/host.json" || { echo "the host's recording does not replay its trace"; status=1; }
echo "$machines machines, $games games, $frames frames, $delay ms (+0..20) each way, $loss% lost:" \
     "$same of $((machines - 1)) joined traces are the host's; the recording replays it: $([ $status = 0 ] && echo yes || echo no)"
sed -n 's/^zephyra-headless: prediction: /host: /p' "$work/host.err"
awk '/^zephyra-headless: play [0-9]*: / { f += $4; t += $7 }
     END { if (t > 0) printf "host: %d frames of play in %.1f s, %.1f frames a second\n", f, t, f / t }' "$work/host.err"
for ((j = 2; j <= machines; j++)); do sed -n "s/^zephyra-headless: prediction: /$j /p" "$work/j$j.err"; done |
  awk '{ for (i = 1; i <= NF; ++i) { if ($(i + 1) == "wait(s)") w = $i; if ($(i + 1) == "ms" && $(i + 2) == "in" && $(i + 3) == "all") l = $i }
         waits += w; if (w >= most) { most = w; who = $1 } lengthened += l; n++ }
       END { if (n) printf "joined: %d wait(s) for the window in all, the most %d (player %d), frames lengthened by %d ms in all\n", waits, most, who, lengthened }'

exit $status
