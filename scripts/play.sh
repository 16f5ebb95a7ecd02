#!/usr/bin/env bash
# Sets up, builds and starts the desktop game. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)" --target henstorm
exec build/henstorm "$@"
