#!/bin/sh
# Builds the Debian package from this tree (debian/, debhelper, dpkg-buildpackage) into build-deb/
# and checks it: lintian with no error or warning, the AppStream metainfo and the desktop entry.
# Run as root on Debian 12 from anywhere; installs the packaging tools it needs first.
#   sh tools/package-deb.sh            # build and check
#   sh tools/package-deb.sh --check    # check the package already in build-deb/
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$ROOT/build-deb
export DEBIAN_FRONTEND=noninteractive

need=""
for p in debhelper dpkg-dev fakeroot lintian appstream desktop-file-utils \
         cmake ninja-build pkgconf libsdl2-dev libpng-dev libenet-dev libsodium-dev libx11-dev librsvg2-bin seabios; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need="$need $p"
done
if [ -n "$need" ]; then
  apt-get -o DPkg::Lock::Timeout=600 -qq update
  # shellcheck disable=SC2086
  apt-get -o DPkg::Lock::Timeout=600 -qq install -y --no-install-recommends $need >/dev/null
fi

if [ "${1:-}" != "--check" ]; then
  # A clean copy of the tracked files (with any uncommitted changes), so that no build folder of
  # the tree ends up in the package and the tree itself stays as it is.
  rm -rf "$OUT" && mkdir -p "$OUT/zephyra"
  git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$OUT/zephyra"
  (cd "$OUT/zephyra" && dpkg-buildpackage -us -uc -b >"$OUT/build.log" 2>&1) ||
    { tail -40 "$OUT/build.log" >&2; echo "package-deb: dpkg-buildpackage failed (log in build-deb/build.log)" >&2; exit 1; }
fi
deb=$(ls "$OUT"/zephyra_*.deb | grep -v dbgsym | head -1)

status=0
# Errors and warnings fail; lintian's info and pedantic tags are only shown.
lintian --fail-on error,warning --display-info "$OUT"/zephyra_*.changes || status=1
rm -rf "$OUT/unpacked" && dpkg-deb -x "$deb" "$OUT/unpacked"
appstreamcli validate --no-net --explain "$OUT"/unpacked/usr/share/metainfo/*.metainfo.xml || status=1
for f in "$OUT"/unpacked/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$f" 2>&1) || status=1
  [ -z "$out" ] || { echo "$out"; status=1; }
done
size=$(stat -c %s "$deb")
echo "package-deb: $(basename "$deb"), $size bytes ($((size / 1024)) KiB); installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
[ "$status" = 0 ] || { echo "package-deb: the checks found faults" >&2; exit 1; }
