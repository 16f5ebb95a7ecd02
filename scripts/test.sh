#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, the headless level checks, the desktop smoke
# test (under Xvfb when there is no display) and the browser build walked in headless Chromium.
# Setting up includes the browser build's libraries, built once from Debian's source packages
# into a cache outside the clone (scripts/build-web.sh --libs; a few minutes on two cores).
# HENSTORM_NO_WEB=1 leaves the browser out: its packages are not installed and its test skips.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${HENSTORM_NO_WEB:-0}" = 1 ]; then
  scripts/install-deps.sh
else
  scripts/install-deps.sh --web
  jobs=$(nproc)
  [ "$jobs" -gt 4 ] && jobs=4
  JOBS=$jobs scripts/build-web.sh --libs
fi
cmake --preset default
cmake --build --preset default -j "$(nproc)"
ctest --preset default
