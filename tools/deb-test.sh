#!/bin/sh
# Installs the Debian package built by tools/package-deb.sh with apt-get, as a player would, and
# checks it: both programs from a user's own folder as a normal user (relative paths stay there),
# the desktop entry's command opens the window and plays under a private Xvfb, and removing the
# package leaves nothing behind. Run as root on a Debian 12 machine where the package may be installed.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
deb=$(ls "$ROOT"/build-deb/zephyra_*_amd64.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "deb-test: no package in build-deb/ (run tools/package-deb.sh)" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
apt_() { apt-get -o DPkg::Lock::Timeout=600 -qq "$@"; }
fail() { echo "deb-test: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/zephyra-deb-test-XXXXXX)
chmod 755 "$work"
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

apt_ install -y "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "apt-get install failed"; }
dpkg -L zephyra | sort >"$work/files"

# A user's folder and the PATH a desktop session gives a user on Debian.
home=$work/home
mkdir "$home" && chown nobody:nogroup "$home"
USER_PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
as_user() { (cd "$home" && setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=$USER_PATH HOME="$home" "$@"); }

as_user zephyra --version >/dev/null || fail "zephyra --version failed as a user"
printf 'line 2\nline 0\nline 0\nline\n@1 down E\n@40 down Esc\npress E\n' >"$home/evening.tape"
as_user zephyra-headless --tape evening.tape --trace evening.json --shot 1:30:frame.png >"$work/transcript" ||
  fail "the installed runner did not play the tape from a user's folder"
[ -s "$home/evening.json" ] && [ -s "$home/frame.png" ] || fail "the runner's relative outputs are not in the user's folder"
man -w zephyra >/dev/null 2>&1 || [ -f /usr/share/man/man6/zephyra.6.gz ] || fail "no manual page zephyra(6)"

# The desktop entry: its command, as a desktop session runs it, opens the window, takes the
# answers and plays (the title says so).
desktop=/usr/share/applications/zephyra.desktop
command=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not installed"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
# setpriv, env and sh each run the next in their place: $! is the window program's own id.
cd "$home"
setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=$USER_PATH HOME="$home" \
  DISPLAY="$display" sh -c "exec $command" >"$work/game.out" 2>"$work/game.err" &
game=$!
cd "$ROOT"
window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^Zephyra' | head -1) ||
  fail "the desktop entry's command opened no window: $(cat "$work/game.err")"
export DISPLAY="$display"
xdotool windowfocus --sync "$window" 2>/dev/null || true
for answer in 2 0 10; do xdotool type --delay 40 "$answer"; xdotool key Return; sleep 0.2; done
sleep 0.5
xdotool key Return
title=""
for _ in $(seq 50); do
  title=$(xdotool getwindowname "$window" 2>/dev/null || true)
  [ "$title" = "Zephyra - 2 players, delay 10 ms" ] && break
  sleep 0.1
done
[ "$title" = "Zephyra - 2 players, delay 10 ms" ] || fail "the window does not play (title '$title'): $(cat "$work/game.err")"
xdotool key Escape
kill "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true

apt_ purge -y zephyra >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
left=""
while read -r f; do
  if [ -e "$f" ] && [ ! -d "$f" ]; then left="$left $f"; fi
done <"$work/files"
for d in /usr/share/games/zephyra /usr/share/doc/zephyra; do [ ! -e "$d" ] || left="$left $d"; done
[ -z "$left" ] || fail "removing the package left:$left"
echo "deb-test: installed with apt-get, played from a user's folder and from the desktop entry, removed without a trace"
