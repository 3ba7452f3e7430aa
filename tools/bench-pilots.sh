#!/bin/sh
# Plays thousands of whole games of computer pilots headless (seeded, delay 0, no clouds) and prints
# what they do, by level: lives that took off at the first try, deaths by cause, kills per minute of
# play (at delay 15), one-against-one win rates between every pair of levels, the win shares of
# eight pilots (all of one level by seat, and of mixed levels by level), and what all the pilots of a
# frame cost against one 64000-byte copy of the screen measured in the same run. Builds the release
# preset first.
#
#   sh tools/bench-pilots.sh [GAMES] [SEED]   (GAMES: games of each pair one against one and of each
#                                              eight-pilot mix, default 1000; SEED default 1)
set -eu
cd "$(dirname "$0")/.."
GAMES=${1:-1000}
SEED=${2:-1}
EIGHT=$GAMES
MAX_FRAMES=30000   # a game still on after this many frames (about 7.5 minutes at delay 15) is a timeout
JOBS=${JOBS:-4}

cmake --preset release >/dev/null
cmake --build --preset release --target zephyra-pilots-bench >/dev/null
BENCH=$PWD/build/bench/zephyra-pilots-bench
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# name levels games
SCENARIOS="1v1 1,1 $GAMES
2v2 2,2 $GAMES
3v3 3,3 $GAMES
1v2 1,2 $GAMES
1v3 1,3 $GAMES
2v3 2,3 $GAMES
8x1 1,1,1,1,1,1,1,1 $EIGHT
8x2 2,2,2,2,2,2,2,2 $EIGHT
8x3 3,3,3,3,3,3,3,3 $EIGHT
8mix 1,2,3,1,2,3,1,2 $EIGHT"

# The scenarios JOBS at a time, each in its own process.
printf '%s\n' "$SCENARIOS" | while read -r name levels games; do
  echo "$name $levels $games"
done | xargs -P "$JOBS" -L 1 sh -c '"$0" "$2" "$3" '"$SEED"' '"$MAX_FRAMES"' > "'"$WORK"'/$1.out"' "$BENCH"

for f in "$WORK"/*.out; do
  n=$(basename "$f" .out)
  sed "s/^/$n /" "$f"
done >"$WORK/all"

awk '
function pct(a, b) { return b ? sprintf("%.1f%%", 100 * a / b) : "-" }
$2 == "level" {
  l = $3
  for (i = 4; i < NF; i += 2) v[$1, l, $i] = $(i + 1)
  for (i = 4; i < NF; i += 2) tot[l, $i] += $(i + 1)
  levels[l] = 1
}
$2 == "seat" { seat[$1, $3] = $5 }
$2 == "games" {
  for (i = 2; i < NF; i += 2) g[$1, $i] = $(i + 1)
  if ($1 ~ /^8x/ || $1 == "8mix") { cost[$1] = g[$1, "pilotns"]; copy[$1] = g[$1, "memcpyns"]; worst[$1] = g[$1, "worstns"] }
}
END {
  print "By level (every game of the run):"
  print ""
  print "| level | lives | took off at the first try | deaths | shot | collision | ground | tower | stall | ground+tower+stall | kills per minute |"
  print "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
  for (l = 1; l <= 3; l++) {
    if (!(l in levels)) continue
    d = tot[l, "shot"] + tot[l, "collision"] + tot[l, "ground"] + tot[l, "tower"] + tot[l, "stall"]
    own = tot[l, "ground"] + tot[l, "tower"] + tot[l, "stall"]
    minutes = tot[l, "frames"] * 0.015 / 60
    printf "| %d | %d | %s | %d | %s | %s | %s | %s | %s | %s | %.2f |\n", l, tot[l, "lives"], pct(tot[l, "firsttry"], tot[l, "lives"]), d,
           pct(tot[l, "shot"], d), pct(tot[l, "collision"], d), pct(tot[l, "ground"], d), pct(tot[l, "tower"], d),
           pct(tot[l, "stall"], d), pct(own, d), minutes ? tot[l, "kills"] / minutes : 0
  }
  print ""
  print "One against one (seats swapped every game; draws: both out in one frame; timeouts: still on at the limit):"
  print ""
  print "| pair | games | wins of the first | wins of the second | draws | timeouts | first wins of the decided |"
  print "| --- | --- | --- | --- | --- | --- | --- |"
  split("1v2 1v3 2v3 1v1 2v2 3v3", pairs, " ")
  for (i = 1; i <= 6; i++) {
    s = pairs[i]; a = substr(s, 1, 1); b = substr(s, 3, 1)
    if (a == b) { wa = seat[s, 1]; wb = seat[s, 2] } else { wa = v[s, a, "wins"]; wb = v[s, b, "wins"] }
    printf "| %s %s %s | %d | %d | %d | %d | %d | %s |\n", a, a == b ? "(seat 1) vs (seat 2)" : "vs", b, g[s, "games"], wa, wb,
           g[s, "draws"], g[s, "timeouts"], pct(wa, wa + wb)
  }
  print ""
  print "Eight pilots of one level, win share by seat (an eighth is 12.5%):"
  print ""
  print "| level | games | draws | timeouts | seat 1 | seat 2 | seat 3 | seat 4 | seat 5 | seat 6 | seat 7 | seat 8 | furthest from an eighth |"
  print "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
  for (l = 1; l <= 3; l++) {
    s = "8x" l
    if (!((s, "games") in g)) continue
    won = 0; for (p = 1; p <= 8; p++) won += seat[s, p]
    line = sprintf("| %d | %d | %d | %d |", l, g[s, "games"], g[s, "draws"], g[s, "timeouts"])
    far = 0
    for (p = 1; p <= 8; p++) {
      share = won ? 100 * seat[s, p] / won : 0
      line = line sprintf(" %.1f%% |", share)
      dev = share - 12.5; if (dev < 0) dev = -dev; if (dev > far) far = dev
    }
    print line sprintf(" %.1f points |", far)
  }
  s = "8mix"
  if ((s, "games") in g) {
    won = v[s, 1, "wins"] + v[s, 2, "wins"] + v[s, 3, "wins"]
    print ""
    printf "Eight mixed pilots (levels 1,2,3,1,2,3,1,2 turned one seat each game), %d games, %d draws, %d timeouts: wins of level 1 %s, level 2 %s, level 3 %s (of the decided; each level of 1 and 2 has three seats, level 3 two)\n",
           g[s, "games"], g[s, "draws"], g[s, "timeouts"], pct(v[s, 1, "wins"], won), pct(v[s, 2, "wins"], won), pct(v[s, 3, "wins"], won)
  }
  print ""
  print "What the pilots of a frame cost, eight pilots at once (the mean over every frame of the games):"
  print ""
  print "| game | all pilots of a frame | one 64000-byte copy | ratio | the dearest frame |"
  print "| --- | --- | --- | --- | --- |"
  split("8x1 8x2 8x3 8mix", eights, " ")
  for (i = 1; i <= 4; i++) {
    s = eights[i]
    if (!(s in cost)) continue
    printf "| %s | %.0f ns | %.0f ns | %.2f | %.0f ns |\n", s, cost[s], copy[s], cost[s] / copy[s], worst[s]
  }
}' "$WORK/all"
