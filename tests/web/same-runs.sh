#!/bin/sh
# The tape runner built for the web against the native one: both replay the same long tapes
# (tapes.js) from the sprite directory; their transcripts, traces, pictures and exit statuses
# must be byte for byte the same. Run from the checkout after the web build:
#   sh tests/web/same-runs.sh [BUILD-WEB-DIR]
set -eu
W=$(cd "${1:-build-web}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
node "$HERE/tapes.js" "$OUT" >/dev/null
cd "$W/native/data"  # the game reads its sprite files from the current directory
failed=0
for tape in "$OUT"/*.tape; do
  name=$(basename "$tape" .tape)
  for side in native web; do
    if [ $side = native ]; then run="$W/native/zephyra-headless"; else run="node $W/zephyra-headless.js"; fi
    status=0
    $run --tape "$tape" --trace "$OUT/$name.$side.json" --shot "1:700:$OUT/$name.$side.shot.png" \
      --final-shot "$OUT/$name.$side.final.png" >"$OUT/$name.$side.out" 2>"$OUT/$name.$side.err" || status=$?
    echo "$status" >"$OUT/$name.$side.status"
  done
  for part in status out err json shot.png final.png; do
    if ! cmp -s "$OUT/$name.native.$part" "$OUT/$name.web.$part"; then
      echo "web runner: $name: the $part differs from the native runner's" >&2
      failed=1
    fi
  done
  [ "$(cat "$OUT/$name.native.status")" = 0 ] || { echo "web runner: $name: status $(cat "$OUT/$name.native.status")" >&2; failed=1; }
  echo "web runner: $name: $(wc -l <"$OUT/$name.native.json") frames, $(wc -c <"$OUT/$name.native.out") bytes of transcript"
done
[ $failed = 0 ] && echo "web runner: the same runs as the native runner"
exit $failed
