#!/bin/sh
# CTest: builds the browser page into OUT and walks it in headless Chromium. Skipped (77) where
# emscripten or Chromium is not installed (scripts/install-deps.sh --web installs them), or with
# HENSTORM_NO_WEB=1. The libraries come from scripts/build-web.sh's cache, built there when missing.
set -eu
OUT="$1"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
[ "${HENSTORM_NO_WEB:-0}" = 1 ] && { echo "skipped: HENSTORM_NO_WEB=1"; exit 77; }
command -v emcc >/dev/null || { echo "skipped: no emcc (scripts/install-deps.sh --web)"; exit 77; }
for tool in chromium chromedriver; do
    command -v $tool >/dev/null || { echo "skipped: no $tool (scripts/install-deps.sh --web)"; exit 77; }
done
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
JOBS=$jobs HENSTORM_WEB_OUT="$OUT" "$ROOT/scripts/build-web.sh"
exec python3 "$ROOT/tests/web/browser_test.py" "$OUT"
