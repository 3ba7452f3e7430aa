#!/bin/sh
# Installs the browser build's toolchain on Debian 12 (run as root from anywhere): emscripten,
# node and chromium from Debian, SDL2, zlib and libpng compiled for the web from Debian's own
# source packages into build-web/deps (kept there, so a second run only checks), and the
# pinned puppeteer-core that drives the browser tests (tests/web).
#   sh tools/install-web.sh            # everything
#   sh tools/install-web.sh --no-npm   # without the browser tests' npm packages
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
W=$ROOT/build-web
DEPS=$W/deps
export DEBIAN_FRONTEND=noninteractive
# emcc's JavaScript passes need Debian's node modules (acorn), wherever node itself comes from.
export NODE_PATH=/usr/share/nodejs
aptq() { apt-get -o DPkg::Lock::Timeout=600 -qq "$@"; }

need=""
for p in emscripten chromium dpkg-dev cmake ninja-build; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need="$need $p"
done
command -v node >/dev/null || need="$need nodejs"
command -v npm >/dev/null || need="$need npm"
if [ -n "$need" ]; then
  aptq update
  # shellcheck disable=SC2086
  aptq install -y --no-install-recommends $need >/dev/null
fi

# --- the libraries, from Debian's source packages ------------------------------------------
# Emscripten's own "ports" would download them from elsewhere; Debian's package has none prebuilt.
fetch_sources() {  # fetch_sources PACKAGE...: unpacked into build-web/deps-src
  src_list=/etc/apt/sources.list.d/zephyra-web-deb-src.sources
  # A deb-src entry for the archive this machine already uses, only while fetching.
  uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | tr ' ' '\n' | grep -m1 '/debian/*$' || true)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$uri" ] || { echo "install-web: no Debian 12 archive found in the apt sources" >&2; exit 1; }
  trap 'rm -f "$src_list"' EXIT
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" >"$src_list"
  aptq update
  mkdir -p "$W/deps-src"
  (cd "$W/deps-src" && aptq source "$@" >/dev/null 2>&1) || { echo "install-web: apt-get source $* failed" >&2; exit 1; }
  rm -f "$src_list"
  trap - EXIT
}
srcdir() { ls -d "$W"/deps-src/"$1"-[0-9]*/ 2>/dev/null | head -1; }

missing=""
[ -f "$DEPS/lib/libSDL2.a" ] || [ -n "$(srcdir libsdl2)" ] || missing="$missing libsdl2"
[ -f "$DEPS/lib/libz.a" ] || [ -n "$(srcdir zlib)" ] || missing="$missing zlib"
[ -f "$DEPS/lib/libpng16.a" ] || [ -n "$(srcdir libpng1.6)" ] || missing="$missing libpng1.6"
[ -z "$missing" ] || fetch_sources $missing

build() {  # build NAME SOURCE-DIR CMAKE-OPTION...: configure, build and install into build-web/deps
  name=$1 src=$2
  shift 2
  echo "install-web: building $name for the web (log in build-web/$name.log)"
  emcmake cmake -S "$src" -B "$W/deps-build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$DEPS" "$@" >"$W/$name.log" 2>&1 &&
    cmake --build "$W/deps-build/$name" -j6 >>"$W/$name.log" 2>&1 &&
    cmake --install "$W/deps-build/$name" >>"$W/$name.log" 2>&1 ||
    { tail -30 "$W/$name.log" >&2; echo "install-web: building $name failed" >&2; exit 1; }
}

sdl=""
if [ ! -f "$DEPS/lib/libSDL2.a" ]; then
  # No threads: they would need SharedArrayBuffer and cross-origin isolation, and the game has none.
  # Its configure step is slow (three to four minutes: some 300 checks, each a run of emcc), so it
  # runs while zlib and libpng are built.
  build sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF &
  sdl=$!
fi
if [ ! -f "$DEPS/lib/libz.a" ]; then
  # zlib's own configure script, as Debian builds it, on a copy (it builds in its source folder).
  echo "install-web: building zlib for the web (log in build-web/zlib.log)"
  rm -rf "$W/deps-build/zlib" && mkdir -p "$W/deps-build" && cp -r "$(srcdir zlib)" "$W/deps-build/zlib"
  (cd "$W/deps-build/zlib" && emconfigure ./configure --static --prefix="$DEPS" && emmake make -j6 libz.a &&
    emmake make install) >"$W/zlib.log" 2>&1 ||
    { tail -30 "$W/zlib.log" >&2; echo "install-web: building zlib failed" >&2; exit 1; }
fi
if [ ! -f "$DEPS/lib/libpng16.a" ]; then
  build libpng "$(srcdir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$DEPS/lib/libz.a" -DZLIB_INCLUDE_DIR="$DEPS/include" -DM_LIBRARY=""
fi
[ -z "$sdl" ] || wait "$sdl" || { echo "install-web: building SDL2 failed" >&2; exit 1; }

if [ "${1:-}" != "--no-npm" ]; then
  (cd tests/web && npm ci --no-audit --no-fund --silent)
fi
echo "install-web: ready (build the page with: cmake --workflow --preset web)"
