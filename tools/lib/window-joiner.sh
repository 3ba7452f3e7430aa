# A window joining a network game on a private X server, for the network measurements (bash,
# sourced by tools/net-attacks.sh and tools/net-latency.sh).

# window_joiner ERRORS PROGRAM ARG...: starts PROGRAM ARG... (a window that joins a game) in the
# current folder on a private Xvfb, its standard error into ERRORS, and presses Return (player 2's
# fly key) every 0.4 s in real time until it ends.
window_joiner() {
  local errors=$1 display fd
  shift
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  read -r display <&"$fd"
  (DISPLAY=":$display" exec "$@" >/dev/null 2>"$errors") &
  local joiner=$! window=""
  for _ in $(seq 100); do
    window=$(DISPLAY=":$display" xdotool search --pid "$joiner" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  DISPLAY=":$display" xdotool windowfocus "$window" 2>/dev/null || true
  while kill -0 "$joiner" 2>/dev/null; do
    DISPLAY=":$display" xdotool keydown Return 2>/dev/null || true; sleep 0.2
    DISPLAY=":$display" xdotool keyup Return 2>/dev/null || true; sleep 0.2
  done
  wait "$joiner" || true
  kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true
}
