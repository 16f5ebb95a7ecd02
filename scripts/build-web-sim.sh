#!/usr/bin/env bash
# Builds the headless driver with the browser build's toolchain and libraries, for Node: the
# browser build's own simulation, run from a shell (replays recorded or verified the way the page
# plays them).
#
#   scripts/build-web-sim.sh [OUT]              # OUT/henstorm-sim.js and .wasm (default build-web-sim/)
#   node build-web-sim/henstorm-sim.js --verify FILE...
#
# The libraries come from scripts/build-web.sh's cache (built there when missing). JOBS sets the
# parallel build jobs (default 4).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:-$ROOT/build-web-sim}"
JOBS="${JOBS:-4}"
CACHE="${HENSTORM_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/henstorm-web}"
JOBS="$JOBS" "$ROOT/scripts/build-web.sh" --libs
# emcc's JavaScript tools need Debian's node modules (acorn).
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
mkdir -p "$OUT"
# The browser build's configuration (web/web.cmake) wants a font for the page; the driver draws
# nothing and packs none.
emcmake cmake -S "$ROOT" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DHENSTORM_WEB_SYSROOT="$CACHE/sysroot" \
    -DHENSTORM_WEB_FONT="${HENSTORM_FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}" \
    -DHENSTORM_TESTS=OFF -DHENSTORM_BENCH=OFF >"$OUT/configure.log" 2>&1 ||
    { tail -n 30 "$OUT/configure.log" >&2; exit 1; }
cmake --build "$OUT" -j "$JOBS" --target henstorm-sim
echo "build-web-sim: $OUT/henstorm-sim.js (node $OUT/henstorm-sim.js --help)"
