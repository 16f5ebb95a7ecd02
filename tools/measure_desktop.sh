#!/bin/sh
# Measures the desktop game beside two shooters Debian ships (chromium-bsu, xgalaga++, when
# installed), each under its own Xvfb display on a free random number: the first picture after
# launch, timed the same way for every program (tools/first_picture.c: the first moment one of
# its windows shows at least 8 colours), then resident memory and CPU time over the same wall
# time of play. The game is started as a player starts it: no --frames, the main menu.
#
#   tools/measure_desktop.sh [HENSTORM_BINARY] [SECONDS] [RUNS]
#
# The sounds' cache is emptied first, so the first run renders them and the later ones read
# them. First pictures are taken RUNS times (default 5), the programs in turn, and printed as
# their median and range. Run as root, the programs run as the user nobody (with a home folder
# of their own under the script's temporary folder): a player is not root, and libX11 keeps
# no Compose cache for root.
set -eu
bin=${1:-build/henstorm}
secs=${2:-15}
runs=${3:-5}
tmp=$(mktemp -d)
PATH=$PATH:/usr/games  # where Debian puts the two shooters
trap 'rm -rf "$tmp"' EXIT
hz=$(getconf CLK_TCK)
as=""
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1; then
    chmod 755 "$tmp"
    mkdir "$tmp/run"
    chown nobody "$tmp/run"
    as="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    export HOME="$tmp/run"
fi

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
    DISPLAY=":$d" SDL_AUDIODRIVER=dummy $as "$@" >"$tmp/$label.log" 2>&1 &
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

cc -O2 -o "$tmp/first_picture" "$(dirname "$0")/first_picture.c" -lX11

# The first picture of "$@" on a fresh display, in ms.
first_picture() {
    d=$(free_display)
    Xvfb ":$d" -screen 0 1080x1920x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=":$d" SDL_AUDIODRIVER=dummy $as "$tmp/first_picture" "$@" 2>/dev/null || echo "-"
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
}

median() { tr ' ' '\n' | grep -v '^-*$' | sort -n | awk '{v[NR] = $1} END {if (NR) printf "%d ms (%d-%d)", v[int((NR + 1) / 2)], v[1], v[NR]; else printf "none"}'; }

echo "first picture, henstorm: $(first_picture "$bin" --cache "$tmp/run/cache" --data "$tmp/run/data") ms (sounds rendered)"
hs="" bsu="" xg=""
for i in $(seq "$runs"); do
    hs="$hs $(first_picture "$bin" --cache "$tmp/run/cache" --data "$tmp/run/data")"
    command -v chromium-bsu >/dev/null 2>&1 && bsu="$bsu $(first_picture chromium-bsu)"
    command -v xgalaga++ >/dev/null 2>&1 && xg="$xg $(first_picture xgalaga++)"
done
echo "first picture, median of $runs (range): henstorm $(echo "$hs" | median), chromium-bsu $(echo "$bsu" | median), xgalaga++ $(echo "$xg" | median)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
measure "henstorm Level1 (bot)" "$bin" --cache "$tmp/run/cache" --data "$tmp/run/data" --scene Level1 --autoplay
command -v chromium-bsu >/dev/null 2>&1 && measure "chromium-bsu" chromium-bsu
command -v xgalaga++ >/dev/null 2>&1 && measure "xgalaga++" xgalaga++
exit 0
