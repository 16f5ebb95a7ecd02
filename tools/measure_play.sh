#!/bin/bash
# Plays the desktop game under its own Xvfb display (a free random number) with the bot and
# prints its frame statistics (--stats) and memory: the largest resident size seen (sampled
# five times a second) and, from /proc/PID/smaps just before the end, what it was made of.
#
#   tools/measure_play.sh [--size WxH] [--level NAME | --from-menu] [--frames N] [--bin PATH]
#                         [--at S,S,...] [--keep DIR]
#
# --level NAME   starts at the loading screen with NAME to load (default Level1), as a scene
#                change does;
# --from-menu    starts at the main menu and clicks through it (start, level 1 on the map, the
#                shop's start) with xdotool, so every scene change of a first game is measured.
# --at S,...     also prints the resident size and what it was made of S seconds after launch;
# --keep DIR     keeps those smaps (smaps.S) and the last one (smaps.end) in DIR.
# Sounds are read from (and on the first run rendered into) a cache kept between runs.
set -eu
size=540x960
level=Level1
menu=0
frames=3000
bin=build/henstorm
at=""
keep=""
while [ $# -gt 0 ]; do
    case $1 in
        --size) size=$2; shift 2 ;;
        --level) level=$2; shift 2 ;;
        --from-menu) menu=1; shift ;;
        --frames) frames=$2; shift 2 ;;
        --bin) bin=$2; shift 2 ;;
        --at) at=$2; shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        *) echo "usage: $0 [--size WxH] [--level NAME | --from-menu] [--frames N] [--bin PATH] [--at S,S,...] [--keep DIR]" >&2; exit 2 ;;
    esac
done
sim=$(dirname "$bin")/henstorm-sim
tmp=$(mktemp -d)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/henstorm-measure
trap 'rm -rf "$tmp"' EXIT
IFS=, read -r -a marks <<<"$at"
w=${size%x*}
h=${size#*x}

while :; do
    n=$(( $(od -An -N2 -tu2 /dev/urandom) % 900 + 100 ))
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 "$((w > 1080 ? w : 1080))x$((h > 1920 ? h : 1920))x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

if [ "$menu" = 1 ]; then
    first=(--scene Main)
    # Where the buttons are, as fractions of the window: start, level 1, the shop's start.
    clicks=("3 0.50 0.5625" "7 0.593 0.74" "9 0.68 0.672")
else
    "$sim" --data "$tmp/data" -e "pref scenesname string $level" >/dev/null
    first=(--scene Loading)
    clicks=()
fi
DISPLAY=":$n" SDL_AUDIODRIVER=dummy "$bin" --cache "$cache" --data "$tmp/data" --size "$size" "${first[@]}" \
    --autoplay --frames "$frames" --stats >"$tmp/log" 2>&1 &
pid=$!
start=$(date +%s%N)
max=0
max_at=0
taken=()
while kill -0 "$pid" 2>/dev/null; do
    if [ ${#clicks[@]} -gt 0 ]; then
        read -r at fx fy <<<"${clicks[0]}"
        if [ $(( ($(date +%s%N) - start) / 1000000 )) -ge $((at * 1000)) ]; then
            x=$(awk -v f="$fx" -v w="$w" 'BEGIN {printf "%d", f * w}')
            y=$(awk -v f="$fy" -v h="$h" 'BEGIN {printf "%d", f * h}')
            DISPLAY=":$n" xdotool search --name Henstorm mousemove --window %1 "$x" "$y" click 1 >/dev/null 2>&1 || true
            clicks=("${clicks[@]:1}")
        fi
    fi
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    if [ -n "$rss" ]; then
        if [ "$rss" -gt "$max" ]; then
            max=$rss
            max_at=$(( ($(date +%s%N) - start) / 1000000 ))
        fi
        # A process on its way out shows an empty map: keep the last full one.
        cp "/proc/$pid/smaps" "$tmp/smaps.new" 2>/dev/null && [ -s "$tmp/smaps.new" ] && mv "$tmp/smaps.new" "$tmp/smaps"
        if [ ${#marks[@]} -gt 0 ] && [ $(( ($(date +%s%N) - start) / 1000000 )) -ge $((marks[0] * 1000)) ]; then
            cp "$tmp/smaps" "$tmp/smaps.${marks[0]}"
            taken+=("${marks[0]}")
            marks=("${marks[@]:1}")
        fi
    fi
    sleep 0.2
done
status=0
wait "$pid" || status=$?
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
grep '^frames' "$tmp/log" || { cat "$tmp/log"; exit 1; }
# What a map of the process was made of: "N MiB: heap ..., ...".
made_of() {
    awk '
        /^[0-9a-f]+-[0-9a-f]+ / { name = $6 == "" ? "[anon]" : $6; next }
        /^Rss:/ { if (name == "[heap]") heap += $2; else if (name == "[anon]") anon += $2;
                  else if (name ~ /\.so/) libs += $2; else other += $2; total += $2 }
        END { printf "%.1f MiB: heap %.1f, other anonymous %.1f, libraries %.1f, the rest (window, stacks) %.1f\n",
                     total / 1024, heap / 1024, anon / 1024, libs / 1024, other / 1024 }' "$1"
}
for s in "${taken[@]}"; do
    echo "memory at $s s: $(made_of "$tmp/smaps.$s")"
done
printf 'memory: at most %.0f MiB (%.1f s after launch); at the end %s\n' "$(awk -v m="$max" 'BEGIN {print m / 1024}')" \
    "$(awk -v a="$max_at" 'BEGIN {print a / 1000}')" "$(made_of "$tmp/smaps")"
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    for s in "${taken[@]}"; do cp "$tmp/smaps.$s" "$keep/smaps.$s"; done
    cp "$tmp/smaps" "$keep/smaps.end"
fi
exit "$status"
