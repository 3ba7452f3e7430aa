# The X side of the window figures, sourced by tools/bench-window.sh and tools/net-latency.sh: a
# private Xvfb, windows started through the probe (bench/window_probe.cpp), and the statistics.

# Starts a private Xvfb of screen size $1 (WIDTHxHEIGHT) and waits until it answers; sets
# XVFB_PID and XVFB_DISPLAY (":N"). Its standard error goes to $2 (default /dev/null).
xvfb_start() {
  local file
  file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$file" >/dev/null 2>"${2:-/dev/null}" &
  XVFB_PID=$!
  for _ in $(seq 200); do [ -s "$file" ] && break; sleep 0.05; done
  XVFB_DISPLAY=:$(cat "$file")
  rm -f "$file"
  [ "$XVFB_DISPLAY" != : ] || { echo "Xvfb did not start" >&2; return 1; }
}

# Starts a program through the probe on the current $DISPLAY (the arguments after `--` are the
# program and its own); its standard error goes where the caller's does. Sets PROBE_PID and
# PROBE_WINDOW and prints "MAPPED_MS PICTURE_MS": from the start to its first mapped window and to
# the first pixel in it that is not black. $PROBE is the probe's path.
probe_launch() {
  local line
  line=$("$PROBE" launch -- "$@") || return 1
  PROBE_PID=$(echo "$line" | sed 's/.*pid=\([0-9]*\).*/\1/')
  PROBE_WINDOW=$(echo "$line" | sed 's/.*window=\([0-9]*\).*/\1/')
  xdotool windowfocus "$PROBE_WINDOW" 2>/dev/null || true
  echo "$line" | sed 's/.*mapped_ms=\([0-9.]*\) picture_ms=\([0-9.]*\).*/\1 \2/'
}

# The median and the largest of the numbers on standard input, one a line (nothing: empty).
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
worst() { sort -g | tail -1; }
