#!/bin/sh
# Installs what Zephyra needs to build, play and test on Debian 12 (run as root).
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  g++ cmake ninja-build pkg-config \
  libsdl2-dev libpng-dev seabios libenet-dev libsodium-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth xdotool imagemagick \
  librsvg2-bin libxtst-dev openbox \
  clang libclang-rt-14-dev \
  triplane x11-xkb-utils
