#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, the headless level checks and the
# desktop smoke test (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
ctest --preset default
