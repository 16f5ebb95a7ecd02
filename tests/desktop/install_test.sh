#!/bin/sh
# Installs the built game into a fresh prefix (cmake --install) and checks what lands there:
# the game, its content, the menu entry and the icon; then runs the installed game for a few
# frames without a display and checks that it took its content from the prefix.
#
#   tests/desktop/install_test.sh BUILD_DIR
set -eu

build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/henstorm share/applications/henstorm.desktop share/icons/hicolor/scalable/apps/henstorm.svg \
         share/henstorm/content/scenes share/henstorm/content/art/sprites.json; do
    if [ ! -e "$prefix/$f" ]; then
        echo "install test: $f was not installed" >&2
        exit 1
    fi
done
# Installed without its debug information: no .debug_* or symbol table sections are left.
if readelf -S "$prefix/bin/henstorm" | grep -Eq '\.debug_|\.symtab'; then
    echo "install test: the installed game still carries debug information or symbols" >&2
    exit 1
fi
grep -q '^Exec=henstorm' "$prefix/share/applications/henstorm.desktop"
grep -q '^Icon=henstorm' "$prefix/share/applications/henstorm.desktop"

log="$prefix/log.txt"
set -- "$prefix/bin/henstorm" --data "$prefix/data" --frames 5
export SDL_AUDIODRIVER=dummy
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@" >"$log" 2>&1
else
    SDL_VIDEODRIVER=offscreen "$@" >"$log" 2>&1
fi
if ! grep -q "content from $prefix/share/henstorm/content" "$log"; then
    cat "$log" >&2
    echo "install test: the installed game did not take its content from $prefix" >&2
    exit 1
fi
echo "install test: game, content, menu entry and icon installed; the installed game runs on its own content"
