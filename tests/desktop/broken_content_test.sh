#!/bin/sh
# The desktop game with broken content and fonts: each is an error naming the file, and the game
# exits non-zero where it cannot go on. Without a display it uses Xvfb, or SDL's offscreen driver.
#
#   tests/desktop/broken_content_test.sh HENSTORM_BINARY SOURCE_DIR
set -u

bin=$1
src=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export SDL_AUDIODRIVER=dummy
failed=0

# run NAME EXPECTED_EXIT TEXT... : runs the game on $content (and $font, when set) for a few
# frames; fails unless it exits with EXPECTED_EXIT and its output holds every TEXT.
run() {
    name=$1
    want=$2
    shift 2
    log="$out/$name.log"
    cmd="$bin --content $content --data $out/data-$name --cache $out/cache --frames 30"
    if command -v xvfb-run >/dev/null 2>&1; then
        HENSTORM_FONT=${font:-} timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" $cmd >"$log" 2>&1
    else
        HENSTORM_FONT=${font:-} SDL_VIDEODRIVER=offscreen timeout 120 $cmd >"$log" 2>&1
    fi
    got=$?
    if [ "$got" -ne "$want" ]; then
        echo "broken content: $name exited $got, not $want" >&2
        cat "$log" >&2
        failed=1
        return
    fi
    for text in "$@"; do
        if ! grep -F -q -- "$text" "$log"; then
            echo "broken content: $name does not say '$text'" >&2
            cat "$log" >&2
            failed=1
        fi
    done
}

fresh() {
    rm -rf "$out/content"
    cp -r "$src/content" "$out/content"
    content=$out/content
}

# The main menu cut short: nothing to play; the error stays on screen and the game exits 1.
fresh
head -c 300 "$src/content/scenes/Main.json" >"$content/scenes/Main.json"
font= run main_cut 1 "content/scenes/Main.json" "cannot go on"

# A 50 MB craft (also the window icon) and a chicken cut short: errors naming the files, at once.
fresh
head -c 50000000 /dev/zero | tr '\0' ' ' >"$content/art/player_ship.svg"
head -c 200 "$src/content/art/chicken_plain.svg" >"$content/art/chicken_plain.svg"
font= run art_broken 0 "player_ship.svg (sprite 'player_ship'): 50000000 bytes, over the 1 MiB limit" \
    "chicken_plain.svg (sprite 'chicken_plain'): not a whole SVG drawing"

# Fonts named by HENSTORM_FONT: garbage, and one without Chinese glyphs. The game stops.
fresh
head -c 5000 /dev/urandom >"$out/garbage.ttf"
font=$out/garbage.ttf run font_garbage 1 "font $out/garbage.ttf: not a font the game can read"
latin=$(fc-list : file 2>/dev/null | grep -i 'DejaVuSans.ttf' | head -n 1 | cut -d: -f1)
if [ -n "$latin" ]; then
    font=$latin run font_latin 1 "font $latin: it has no Chinese glyphs"
fi

[ "$failed" -eq 0 ] && echo "broken content: every case named its file"
exit "$failed"
