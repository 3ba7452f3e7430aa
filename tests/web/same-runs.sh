#!/bin/sh
# The tape runner built for the web against the native one: both replay the same long tapes
# (tapes.js) from the sprite directory; their transcripts, traces, pictures and exit statuses
# must be byte for byte the same. Run from the checkout after the web build:
#   sh tests/web/same-runs.sh [BUILD-WEB-DIR]
set -eu
W=$(cd "${1:-build-web}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../../tools/lib/same-runs.sh"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
node "$HERE/tapes.js" "$OUT" >/dev/null
cd "$W/native/data"  # the game reads its sprite files from the current directory
same_runs "web runner" "$OUT" "$W/native/zephyra-headless" web "node $W/zephyra-headless.js" the ""
[ $failed = 0 ] && echo "web runner: the same runs as the native runner"
exit $failed
