#!/bin/sh
# Installs the Debian package built by tools/package-deb.sh on a clean Debian 12 (a minimal system
# made by debootstrap in build-deb/clean, this machine left as it is) with apt-get, as a player
# would, and checks it there: both programs from a user's own folder as a normal user (relative
# paths stay there), the desktop entry's command opens the window and plays on a private Xvfb of
# this machine, and purging the package (and the libraries it pulled in) leaves the system's
# packages and files as they were. Run as root on Debian 12; needs the network for Debian's archive.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
deb=$(ls "$ROOT"/build-deb/zephyra_*_amd64.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "deb-test: no package in build-deb/ (run tools/package-deb.sh)" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive
fail() { echo "deb-test: $*" >&2; exit 1; }
command -v debootstrap >/dev/null ||
  apt-get -o DPkg::Lock::Timeout=600 -qq install -y --no-install-recommends debootstrap >/dev/null
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || fail "Xvfb and xdotool are missing (tools/install-deps.sh)"

R=$ROOT/build-deb/clean
work=$(mktemp -d /tmp/zephyra-deb-test-XXXXXX)
xvfb=""
game=""
cleanup() {
  [ -z "$game" ] || kill "$game" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The clean system: Debian 12's smallest, with the machine's archive and name service.
rm -rf "$R"
uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | tr ' ' '\n' | grep -m1 '/debian/*$' || true)
debootstrap --variant=minbase bookworm "$R" "${uri:-http://deb.debian.org/debian}" >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap failed"; }
cp /etc/resolv.conf "$R/etc/resolv.conf"
cp "$deb" "$R/tmp/"
mkdir -p "$R/tmp/.X11-unix"
# in_clean COMMAND: runs a shell command in the clean system, in a mount namespace of its own
# (its /proc and this machine's X sockets, gone when it ends); `exec` keeps one process throughout.
in_clean() {
  unshare -m sh -c 'mount -t proc proc "$0/proc" && mount --bind /tmp/.X11-unix "$0/tmp/.X11-unix" &&
    exec chroot "$0" /bin/sh -c "$1"' "$R" "$1"
}
USER_ENV="env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games HOME=/home/player"
AS_USER="setpriv --reuid=nobody --regid=nogroup --clear-groups $USER_ENV"

in_clean "dpkg-query -W -f='\${Package}\n' | sort >/tmp/before && apt-get -qq update &&
  apt-get -qq install -y /tmp/$(basename "$deb") >/tmp/install.log 2>&1 && dpkg -L zephyra | sort >/tmp/files" ||
  { cat "$R/tmp/install.log" >&2 2>/dev/null; fail "apt-get install of the package failed on a clean Debian 12"; }

# A user's own folder: both programs found on the user's PATH, relative paths kept there.
in_clean "mkdir -p /home/player && chown nobody:nogroup /home/player && cd /home/player &&
  printf 'line 2\nline 0\nline 0\nline\n@1 down E\n@40 down Esc\npress E\n' >evening.tape &&
  $AS_USER zephyra --version >/dev/null &&
  $AS_USER zephyra-headless --tape evening.tape --trace evening.json --shot 1:30:frame.png >transcript.txt &&
  test -s evening.json && test -s frame.png && man -w zephyra-headless >/dev/null 2>&1 ||
  test -f /usr/share/man/man6/zephyra-headless.6.gz" ||
  fail "the installed programs did not play a tape from a user's folder"

# The desktop entry: its command, as a desktop session runs it, opens the window, takes the
# answers and plays (the title bar says so).
desktop=$R/usr/share/applications/zephyra.desktop
command=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$R/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon $icon is not installed"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
in_clean "cd /home/player && exec $AS_USER DISPLAY=$display sh -c 'exec $command' >game.out 2>game.err" &
game=$!
export DISPLAY="$display"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zephyra' 2>/dev/null | head -1)
[ -n "$window" ] || fail "the desktop entry's command opened no window: $(cat "$R/home/player/game.err")"
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null || true
for answer in 2 0 10; do timeout 10 xdotool type --delay 40 "$answer"; timeout 10 xdotool key Return; sleep 0.2; done
want="Zephyra - 2 players, delay 10 ms"
title=""
for _ in $(seq 30); do
  timeout 10 xdotool key Return
  sleep 0.3
  title=$(timeout 10 xdotool getwindowname "$window" 2>/dev/null || true)
  [ "$title" = "$want" ] && break
done
[ "$title" = "$want" ] || fail "the window does not play (title '$title'): $(cat "$R/home/player/game.err")"
kill "$game" 2>/dev/null || true
wait "$game" 2>/dev/null || true
game=""

# Purged, with the libraries it pulled in: the same packages as before, none of its files left.
in_clean "apt-get -qq purge -y zephyra >/tmp/purge.log 2>&1 && apt-get -qq autoremove --purge -y >>/tmp/purge.log 2>&1 &&
  dpkg-query -W -f='\${Package}\n' | sort >/tmp/after" || { cat "$R/tmp/purge.log" >&2; fail "apt-get purge failed"; }
cmp -s "$R/tmp/before" "$R/tmp/after" || fail "after the purge the packages differ: $(diff "$R/tmp/before" "$R/tmp/after" | head)"
left=""
while read -r f; do
  if [ -e "$R$f" ] && [ ! -d "$R$f" ]; then left="$left $f"; fi
done <"$R/tmp/files"
for d in /usr/share/games/zephyra /usr/share/doc/zephyra; do [ ! -e "$R$d" ] || left="$left $d"; done
[ -z "$left" ] || fail "removing the package left:$left"
rm -rf "$R"
echo "deb-test: on a clean Debian 12: installed with apt-get, played from a user's folder and from the desktop entry, purged without a trace"
