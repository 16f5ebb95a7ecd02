#!/bin/sh
# Smoke test of the desktop game: starts build/henstorm without a real display (Xvfb, or SDL's
# offscreen driver when Xvfb is missing) and without sound, runs a few hundred frames of a level,
# saves the last frame as a PNG and fails when the picture is blank. It runs twice: in the
# default portrait window and in a wide one, where the play field is letterboxed.
#
#   tests/desktop/smoke_test.sh [HENSTORM_BINARY] [SOURCE_DIR]
#
# HENSTORM_SMOKE_SCENE picks the scene (default: Level1, else the main menu) and
# HENSTORM_SMOKE_CONTENT another content folder (default: the source's content/). Exit status 77
# (skipped) while the content has neither. The pictures stay in HENSTORM_SMOKE_OUT if it is set.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/henstorm}
src=${2:-$here/../..}
frames=${HENSTORM_SMOKE_FRAMES:-300}
content=${HENSTORM_SMOKE_CONTENT:-$src/content}

scene=${HENSTORM_SMOKE_SCENE:-}
if [ -z "$scene" ]; then
    for candidate in Level1 Main; do
        if [ -f "$content/scenes/$candidate.json" ]; then
            scene=$candidate
            break
        fi
    done
fi
if [ -z "$scene" ]; then
    echo "smoke test skipped: no Level1 or Main scene in $content/scenes yet"
    exit 77
fi
if [ ! -x "$bin" ]; then
    echo "smoke test: $bin is not built" >&2
    exit 1
fi

if [ -n "${HENSTORM_SMOKE_OUT:-}" ]; then
    out=$HENSTORM_SMOKE_OUT
    mkdir -p "$out"
else
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi

export SDL_AUDIODRIVER=dummy
status=0
for size in 540x960 1000x640; do
    shot="$out/smoke-$scene-$size.png"
    rm -f "$shot"
    set -- "$bin" --content "$content" --scene "$scene" --data "$out/data" --size "$size" --frames "$frames" \
        --screenshot "$shot" --check-not-blank
    if command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@" || status=$?
    else
        SDL_VIDEODRIVER=offscreen "$@" || status=$?
    fi
    if [ "$status" -ne 0 ]; then
        echo "smoke test: $scene at $size failed (exit $status)" >&2
        exit "$status"
    fi
    if [ ! -s "$shot" ]; then
        echo "smoke test: no screenshot at $shot" >&2
        exit 1
    fi
done
# The log holds the game's own lines only: with whatever sound the machine has (none, on a
# build machine), nothing else writes to it, ALSA included.
log="$out/log.txt"
set -- "$bin" --content "$content" --scene "$scene" --data "$out/data" --frames 5
if command -v xvfb-run >/dev/null 2>&1; then
    env -u SDL_AUDIODRIVER xvfb-run -a -s "-screen 0 1280x1024x24" "$@" >"$log" 2>&1 || status=$?
else
    env -u SDL_AUDIODRIVER SDL_VIDEODRIVER=offscreen "$@" >"$log" 2>&1 || status=$?
fi
if [ "$status" -ne 0 ] || grep -v -e '^\[henstorm ' -e '^frames ' "$log" >&2; then
    echo "smoke test: lines in the log that are not the game's (above), or exit $status" >&2
    exit 1
fi
echo "smoke test: $scene ran $frames frames at 540x960 and 1000x640; the pictures are not blank"
