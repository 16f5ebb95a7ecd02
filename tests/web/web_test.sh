#!/bin/sh
# CTest: builds the browser page into OUT and walks it in headless Chromium. Skipped (77)
# unless emscripten, the libraries built by scripts/build-web.sh and Chromium are all here:
# the libraries take long to build, so only a machine that built them once runs this.
set -eu
OUT="$1"
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
CACHE="${HENSTORM_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/henstorm-web}"
command -v emcc >/dev/null || { echo "skipped: no emcc (apt-get install emscripten)"; exit 77; }
for lib in sdl2 freetype sdl2-ttf sdl2-image sdl2-mixer sqlite3; do
    [ -e "$CACHE/sysroot/.built-$lib" ] || {
        echo "skipped: the web libraries are not built (scripts/build-web.sh --libs)"
        exit 77
    }
done
for tool in chromium chromedriver; do
    command -v $tool >/dev/null || { echo "skipped: no $tool (apt-get install chromium chromium-driver)"; exit 77; }
done
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
JOBS=$jobs HENSTORM_WEB_OUT="$OUT" "$ROOT/scripts/build-web.sh"
exec python3 "$ROOT/tests/web/browser_test.py" "$OUT"
