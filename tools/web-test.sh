#!/bin/sh
# The browser build's tests, after the native ones in .ci/run (as root, no network needed once
# the toolchain is in): installs the web toolchain (kept in build-web/deps), builds the page and
# the runner for node, plays the page in headless Chromium, and compares the runner built for the
# web with the native one on long tapes.
set -eu
cd "$(dirname "$0")/.."
sh tools/install-web.sh
cmake --workflow --preset web
cmake --build build-web/native --target zephyra-headless
node tests/web/smoke.js build-web
sh tests/web/same-runs.sh build-web
