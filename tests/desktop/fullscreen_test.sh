#!/bin/sh
# Full screen under a real window manager: Xvfb with openbox, the game in a window, F11 sent
# with xdotool. After one F11 the drawn frame covers the screen; after a second one the window
# is back at its own size; a window made too small by hand is held at the minimum. Skipped (77)
# without Xvfb, openbox or xdotool.
#
#   tests/desktop/fullscreen_test.sh HENSTORM_BINARY SOURCE_DIR
set -eu

bin=${1:?usage: fullscreen_test.sh HENSTORM_BINARY SOURCE_DIR}
src=${2:?usage: fullscreen_test.sh HENSTORM_BINARY SOURCE_DIR}
for tool in Xvfb openbox xdotool; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "full-screen test skipped: no $tool"
        exit 77
    fi
done

out=$(mktemp -d)
display=$(( 200 + $$ % 700 ))
Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    kill "${wm:-}" "$xvfb" 2>/dev/null || true
    rm -rf "$out"
}
trap cleanup EXIT
export DISPLAY=:$display SDL_AUDIODRIVER=dummy
sleep 1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

# Runs the game for 240 frames, does $1 with the window after a second and a half, and
# prints the size of the last frame (from the PNG header).
run() {
    shot="$out/shot.png"
    rm -rf "$shot" "$out/data"  # each run starts from the default window
    "$bin" --content "$src/content" --scene Level1 --data "$out/data" --size 540x960 --frames 240 \
        --screenshot "$shot" >"$out/log.txt" 2>&1 &
    game=$!
    sleep 1.5
    eval "$1"
    wait "$game"
    od -An -tu1 -j16 -N8 "$shot" | awk '{ printf "%dx%d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
check() {
    if [ "$2" != "$3" ]; then
        echo "full-screen test: $1: the frame is $2, not $3" >&2
        cat "$out/log.txt" >&2
        exit 1
    fi
}

check "one F11" "$(run 'xdotool key F11')" 1280x1024
check "two F11" "$(run 'xdotool key F11; sleep 0.7; xdotool key F11')" 540x960
check "a 200 x 150 window" "$(run 'xdotool search --name Henstorm windowsize 200 150')" 360x640
echo "full-screen test: F11 fills the screen and gives the window back; the window stays at least 360 x 640"
