#!/bin/sh
# CTest: builds the headless driver for the browser (scripts/build-web-sim.sh) into WORK/sim and
# checks that replays recorded natively verify there and the other way round
# (tests/replay_cross/cross_test.py). On a developer machine without emscripten or Node it is
# skipped (77; scripts/install-deps.sh --web installs them), as with HENSTORM_NO_WEB=1; under CI
# (CI set) a missing tool fails it instead.
set -eu
NATIVE_SIM="$1"
WORK="$2"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
[ "${HENSTORM_NO_WEB:-0}" = 1 ] && { echo "skipped: HENSTORM_NO_WEB=1"; exit 77; }
for tool in emcc emcmake node python3; do
    if ! command -v $tool >/dev/null; then
        [ -n "${CI:-}" ] && { echo "$tool is missing (scripts/install-deps.sh --web)" >&2; exit 1; }
        echo "skipped: no $tool (scripts/install-deps.sh --web)"
        exit 77
    fi
done
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
JOBS=$jobs "$ROOT/scripts/build-web-sim.sh" "$WORK/sim"
exec python3 "$ROOT/tests/replay_cross/cross_test.py" "$NATIVE_SIM" "$WORK/sim/henstorm-sim.js" "$WORK"
