#!/bin/sh
# Measures the desktop game beside two shooters Debian ships (chromium-bsu, xgalaga++, when
# installed), each under its own Xvfb display on a free random number: resident memory and
# CPU time over the same wall time of play, and the game's first drawn frame.
#
#   tools/measure_desktop.sh [HENSTORM_BINARY] [SECONDS]
#
# The sounds' cache is emptied first, so the first run renders them and the second reads them.
set -eu
bin=${1:-build/henstorm}
secs=${2:-15}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
hz=$(getconf CLK_TCK)

free_display() {
    while :; do
        n=$(( $(od -An -N2 -tu2 /dev/urandom) % 900 + 100 ))
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; return; }
    done
}

# Runs "$@" on a fresh display for $secs seconds; prints its RSS (MiB) and CPU (cores).
measure() {
    label=$1
    shift
    d=$(free_display)
    Xvfb ":$d" -screen 0 1080x1920x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=":$d" SDL_AUDIODRIVER=dummy "$@" >"$tmp/$label.log" 2>&1 &
    pid=$!
    sleep 3  # past start-up
    t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep "$secs"
    t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    awk -v l="$label" -v r="$rss" -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$secs" \
        'BEGIN {printf "%-22s memory %6.1f MiB   CPU %.2f cores\n", l, r / 1024, (b - a) / hz / s}'
}

first_frame() {
    d=$(free_display)
    Xvfb ":$d" -screen 0 1080x1920x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=":$d" SDL_AUDIODRIVER=dummy "$bin" --cache "$tmp/cache" --data "$tmp/data" --scene Level1 --frames 30 \
        2>&1 | sed -n 's/.*first frame drawn \([0-9]*\) ms.*/\1/p'
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
}

echo "first drawn frame: $(first_frame) ms (sounds rendered), $(first_frame) ms (sounds from the cache)"
measure "henstorm Level1 (bot)" "$bin" --cache "$tmp/cache" --data "$tmp/data" --scene Level1 --autoplay
command -v chromium-bsu >/dev/null 2>&1 && measure "chromium-bsu" chromium-bsu
command -v xgalaga++ >/dev/null 2>&1 && measure "xgalaga++" xgalaga++
exit 0
