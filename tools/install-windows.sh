#!/bin/sh
# Installs the Windows build's toolchain on Debian 12 (run as root from anywhere): mingw-w64 and
# wine from Debian, and SDL2, zlib, libpng, ENet and libsodium compiled for Windows from Debian's own source
# packages into build-windows/deps (kept there, so a second run only checks). The sources of the
# libraries the browser build also uses are taken from build-web/deps-src when they are there.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
W=$ROOT/build-windows
DEPS=$W/deps
HOST=x86_64-w64-mingw32
export DEBIAN_FRONTEND=noninteractive
aptq() { apt-get -o DPkg::Lock::Timeout=600 -qq "$@"; }

need=""
for p in g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev cmake ninja-build \
         autoconf automake libtool librsvg2-bin imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || need="$need $p"
done
if [ -n "$need" ]; then
  aptq update
  # shellcheck disable=SC2086
  aptq install -y --no-install-recommends $need >/dev/null
fi

# --- the libraries, from Debian's source packages ------------------------------------------
fetch_sources() {  # fetch_sources SUITES PACKAGE...: unpacked into build-windows/deps-src
  suites=$1
  shift
  src_list=/etc/apt/sources.list.d/zephyra-windows-deb-src.sources
  # A deb-src entry for the archive this machine already uses, only while fetching.
  uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | tr ' ' '\n' | grep -m1 '/debian/*$' || true)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$uri" ] || { echo "install-windows: no Debian archive found in the apt sources" >&2; exit 1; }
  trap 'rm -f "$src_list"; aptq update' EXIT
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suites" >"$src_list"
  aptq update
  mkdir -p "$W/deps-src"
  ok=0
  (cd "$W/deps-src" && aptq source "$@" >"$W/deps-src/fetch.log" 2>&1) || ok=1
  rm -f "$src_list"
  aptq update
  trap - EXIT
  return $ok
}
srcdir() {  # the unpacked source of a package, here or the browser build's
  ls -d "$W"/deps-src/"$1"-[0-9]*/ "$ROOT"/build-web/deps-src/"$1"-[0-9]*/ 2>/dev/null | head -1
}

missing=""
[ -f "$DEPS/lib/libSDL2.a" ] || [ -n "$(srcdir libsdl2)" ] || missing="$missing libsdl2"
[ -f "$DEPS/lib/libz.a" ] || [ -n "$(srcdir zlib)" ] || missing="$missing zlib"
[ -f "$DEPS/lib/libpng16.a" ] || [ -n "$(srcdir libpng1.6)" ] || missing="$missing libpng1.6"
[ -f "$DEPS/lib/libsodium.a" ] || [ -n "$(srcdir libsodium)" ] || missing="$missing libsodium"
[ -z "$missing" ] || fetch_sources "bookworm bookworm-updates" $missing ||
  { cat "$W/deps-src/fetch.log" >&2; echo "install-windows: apt-get source$missing failed" >&2; exit 1; }
# ENet's source of Debian 12 is not on every mirror (its tarballs are missing from some): then the
# next release's, 1.3.18, whose protocol is the same 1.3 protocol as the native programs' 1.3.17.
if [ ! -f "$DEPS/lib/libenet.a" ] && [ -z "$(srcdir enet)" ]; then
  fetch_sources "bookworm bookworm-updates" enet || fetch_sources trixie enet ||
    { cat "$W/deps-src/fetch.log" >&2; echo "install-windows: apt-get source enet failed" >&2; exit 1; }
fi
mkdir -p "$DEPS/lib/pkgconfig" "$DEPS/include" "$DEPS/licences"

fail() { tail -30 "$W/$1.log" >&2; echo "install-windows: building $1 failed" >&2; exit 1; }
build() {  # build NAME SOURCE-DIR CMAKE-OPTION...: configure, build and install into build-windows/deps
  name=$1 src=$2
  shift 2
  echo "install-windows: building $name for Windows (log in build-windows/$name.log)"
  cmake -S "$src" -B "$W/deps-build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/windows/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$DEPS" "$@" >"$W/$name.log" 2>&1 &&
    cmake --build "$W/deps-build/$name" >>"$W/$name.log" 2>&1 &&
    cmake --install "$W/deps-build/$name" >>"$W/$name.log" 2>&1 || fail "$name"
}

if [ ! -f "$DEPS/lib/libz.a" ]; then
  # zlib's fifteen C files, compiled as they are (Debian's source has no makefile for mingw).
  echo "install-windows: building zlib for Windows (log in build-windows/zlib.log)"
  src=$(srcdir zlib)
  rm -rf "$W/deps-build/zlib" && mkdir -p "$W/deps-build/zlib"
  (for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
            trees uncompr zutil; do
     $HOST-gcc-posix -O2 -c "$src/$f.c" -o "$W/deps-build/zlib/$f.o" || exit 1
   done &&
   $HOST-ar rcs "$DEPS/lib/libz.a" "$W"/deps-build/zlib/*.o &&
   cp "$src/zlib.h" "$src/zconf.h" "$DEPS/include/") >"$W/zlib.log" 2>&1 || fail zlib
fi
if [ ! -f "$DEPS/lib/libpng16.a" ]; then
  build libpng "$(srcdir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$DEPS/lib/libz.a" -DZLIB_INCLUDE_DIR="$DEPS/include"
fi
if [ ! -f "$DEPS/lib/libSDL2.a" ]; then
  build sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
fi
if [ ! -f "$DEPS/lib/libenet.a" ]; then
  # ENet is seven C files: compiled as they are, its Windows part (win32.c) with Winsock.
  echo "install-windows: building enet for Windows (log in build-windows/enet.log)"
  src=$(srcdir enet)
  rm -rf "$W/deps-build/enet" && mkdir -p "$W/deps-build/enet"
  (for f in callbacks compress host list packet peer protocol win32; do
     $HOST-gcc-posix -O2 -I"$src/include" -c "$src/$f.c" -o "$W/deps-build/enet/$f.o" || exit 1
   done &&
   $HOST-ar rcs "$DEPS/lib/libenet.a" "$W"/deps-build/enet/*.o &&
   cp -r "$src/include/enet" "$DEPS/include/") >"$W/enet.log" 2>&1 || fail enet
  version=$(sed -n 's/^AC_INIT(\[libenet\], \[\([0-9.]*\)\].*/\1/p' "$src/configure.ac")
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: libenet\nDescription: Low-latency UDP networking library\nVersion: %s\nLibs: -L${libdir} -lenet -lws2_32 -lwinmm\nCflags: -I${includedir}\n' \
    "$DEPS" "${version:-1.3}" >"$DEPS/lib/pkgconfig/libenet.pc"
fi
if [ ! -f "$DEPS/lib/libsodium.a" ]; then
  # libsodium's own configure script, made by autoreconf as Debian's build makes it, for the mingw
  # host, on a copy (it builds in its source folder).
  echo "install-windows: building libsodium for Windows (log in build-windows/libsodium.log)"
  rm -rf "$W/deps-build/libsodium" && mkdir -p "$W/deps-build" && cp -r "$(srcdir libsodium)" "$W/deps-build/libsodium"
  (cd "$W/deps-build/libsodium" && autoreconf -fi && ./configure --host=$HOST --prefix="$DEPS" --disable-shared --enable-static \
     CC=$HOST-gcc-posix && make -j"$(nproc)" && make install) >"$W/libsodium.log" 2>&1 || fail libsodium
fi
# The licences that go into the zip with the libraries linked into the programs.
for p in libsdl2:SDL2 zlib:zlib libpng1.6:libpng enet:ENet libsodium:libsodium; do
  src=$(srcdir "${p%%:*}")
  [ -z "$src" ] || cp "$src/debian/copyright" "$DEPS/licences/${p#*:}.txt"
done
echo "install-windows: ready (build the Windows programs and the zip with: cmake --workflow --preset windows)"
