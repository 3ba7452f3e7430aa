#!/bin/sh
# The Windows build under Debian's wine, with no network but the loopback: the programs of the
# zip (unpacked as a player would) against the native runner. (1) The Windows runner replays the
# long tapes of tests/web/tapes.js to the same transcripts, traces, pictures and statuses, byte for
# byte. (2) The Windows window starts under a private Xvfb, takes the answers from xdotool keys,
# shows the title screen and the play in its title bar, and draws a frame that is the native
# runner's picture of the same recorded keys. (3) A Windows host and a native joiner play one
# network game to the same trace.
# Run after tools/install-windows.sh and `cmake --workflow --preset windows`, as root (for the
# network namespace; without it the test runs on the machine's own network):
#   sh tools/windows-test.sh
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. tools/lib/same-runs.sh
# No network: a namespace of its own with only the loopback up.
if [ -z "${ZEPHYRA_NO_NETWORK:-}" ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  exec unshare -n env ZEPHYRA_NO_NETWORK=1 sh -c 'ip link set lo up && exec sh "$0"' "$0"
fi
W=$ROOT/build-windows
NATIVE=$W/native/zephyra-headless
zip=$(ls "$W"/zephyra-*-windows.zip 2>/dev/null | head -1)
[ -n "$zip" ] && [ -x "$NATIVE" ] || { echo "windows-test: no zip or native runner in build-windows (run cmake --workflow --preset windows)" >&2; exit 1; }
for tool in wine Xvfb xdotool import convert node; do
  command -v $tool >/dev/null || { echo "windows-test: $tool is missing (tools/install-windows.sh, tools/install-deps.sh)" >&2; exit 1; }
done
export WINEPREFIX="$W/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
OUT=$(mktemp -d /tmp/zephyra-windows-test-XXXXXX)
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$OUT"
}
trap cleanup EXIT
# ZEPHYRA_KEEP=FOLDER keeps the runs' files there when a check fails.
xdo() { timeout 10 xdotool "$@"; }  # an X server busy with wine never hangs the test
fail() {
  echo "windows-test: $*" >&2
  [ -z "${ZEPHYRA_KEEP:-}" ] || cp -r "$OUT/runs" "$ZEPHYRA_KEEP"
  exit 1
}

(cd "$OUT" && unzip -q "$zip")
WIN=$(ls -d "$OUT"/zephyra-*-windows)
[ -d "$WINEPREFIX" ] || DISPLAY= wineboot -i >/dev/null 2>&1 || true
mkdir "$OUT/runs"
cd "$OUT/runs"  # no sprite files here: each program reads the ones beside it

if [ -z "${ZEPHYRA_SKIP_TAPES:-}" ]; then
# --- (1) the long tapes ------------------------------------------------------------------------
node "$ROOT/tests/web/tapes.js" "$OUT/runs" >/dev/null
same_runs windows-test . "$NATIVE" windows "wine $WIN/zephyra-headless.exe" "the Windows runner's" ": the same"
[ $failed = 0 ] || fail "the Windows runner does not replay the long tapes as the native runner does"
fi

# --- (2) the window ----------------------------------------------------------------------------
# A wine server started for the runners has a desktop without a display: the window needs a new one.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$OUT/display" 2>"$OUT/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$OUT/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$OUT/display")"
ZEPHYRA_WINDOW_SHOTS=1:30:frame.ppm wine "$WIN/zephyra.exe" --record window.tape --trace window.json \
  >window.out 2>window.err &
game=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Zephyra$' 2>/dev/null | head -1)
[ -n "$window" ] || fail "the Windows window did not appear: $(cat window.err)"
xdo windowfocus --sync "$window" 2>/dev/null || xdo windowactivate "$window" 2>/dev/null || true
sleep 0.5
for answer in 2 0 10; do
  xdo type --delay 60 "$answer"
  xdo key Return
  sleep 0.3
done
# The title screen: at least two of its default-palette colours (entries 2, 3, 4, 12, 70 and 82)
# over 20 pixels each in a screenshot of the window.
title_colours() {
  timeout 10 import -display "$DISPLAY" -window "$window" title.png 2>/dev/null || return 1
  convert title.png -format %c histogram:info:- 2>/dev/null |
    awk '/#00AA00|#00AAAA|#AA0000|#FF5555|#BEFF7E|#DBB6FF/ && $1 + 0 >= 20 { n++ } END { exit n >= 2 ? 0 : 1 }'
}
shown=""
for _ in $(seq 50); do title_colours && { shown=1; break; }; sleep 0.2; done
[ -n "$shown" ] || fail "the Windows window never showed the title screen (last screenshot: title.png)"
want="Zephyra - 2 players, delay 10 ms"
for _ in $(seq 30); do  # Enter at the title until the play's title shows
  xdo key Return
  sleep 0.5
  [ "$(xdo getwindowname "$window" 2>/dev/null)" = "$want" ] && break
done
[ "$(xdo getwindowname "$window" 2>/dev/null)" = "$want" ] ||
  fail "the Windows window's title is '$(xdo getwindowname "$window" 2>/dev/null)', not '$want'"
for _ in $(seq 50); do [ -s frame.ppm ] && break; sleep 0.1; done
[ -s frame.ppm ] || fail "the Windows window drew no frame 30: $(cat window.err)"
xdo key Escape
sleep 1
for _ in $(seq 20); do  # "(E)nough", and a key for a final screen kept until one
  kill -0 "$game" 2>/dev/null || break
  xdo key e
  sleep 0.5
done
for _ in $(seq 100); do kill -0 "$game" 2>/dev/null || break; sleep 0.2; done
kill -0 "$game" 2>/dev/null && fail "the Windows window did not end after (E)nough"
status=0
wait "$game" || status=$?
[ "$status" = 0 ] || fail "the Windows window ended with status $status: $(cat window.err)"
grep -q "Number of players" window.out || fail "the Windows window's transcript lacks the questions"
"$NATIVE" --tape window.tape --trace native.json --shot 1:30:native.png >native.out 2>native.err ||
  fail "the native runner did not replay the Windows window's tape: $(cat native.err)"
cmp -s window.json native.json || fail "the Windows window's trace differs from the native runner's of its tape"
# The window's transcript is the runner's, then the window's own lines (the evening's score).
cmp -s -n "$(wc -c <native.out)" window.out native.out ||
  fail "the Windows window's transcript differs from the native runner's of its tape"
convert frame.ppm rgb:frame.rgb && convert native.png rgb:native.rgb
cmp -s frame.rgb native.rgb || fail "the Windows window's frame 30 differs from the native runner's picture"
echo "windows-test: the window: answers typed, the title screen, '$want' in the title bar, frame 30, the transcript and $(wc -l <window.json) frames of trace as the native runner's"
unset DISPLAY

# --- (3) a network game ------------------------------------------------------------------------
port=29481
printf 'line 2\nline 0\nline 5\nline\n@1 down E\n@20 press W\n@400 down Esc\npress E\n' >host.tape
printf '@10 down Enter\n@30 press Delete\n@200 up Enter\n' >joiner.tape
wine "$WIN/zephyra-headless.exe" --host 127.0.0.1:$port --code wine42 --wait-for 1 --tape host.tape --trace host.json \
  >host.out 2>host.err &
host=$!
for _ in $(seq 100); do grep -q 'hosting a game' host.err 2>/dev/null && break; sleep 0.2; done
grep -q 'hosting a game' host.err || fail "the Windows host did not start: $(cat host.err)"
status=0
"$NATIVE" --join 127.0.0.1:$port --code wine42 --players-here 2 --tape joiner.tape --trace joiner.json >joiner.out 2>joiner.err ||
  status=$?
hstatus=0
wait "$host" || hstatus=$?
[ "$hstatus" = 0 ] && [ "$status" = 0 ] ||
  fail "the network game ended with status $hstatus (Windows host) and $status (native joiner): $(cat host.err joiner.err)"
[ -s host.json ] && cmp -s host.json joiner.json || fail "the Windows host's and the native joiner's traces differ"
grep -q '"engineOn":true' joiner.json || fail "no engine ran in the network game"
echo "windows-test: a network game: Windows host and native joiner, $(wc -l <host.json) frames, the same trace"
echo "windows-test: passed"
