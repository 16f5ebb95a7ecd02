#!/usr/bin/env bash
# Builds the game for the browser (WebAssembly) with Debian's emscripten, offline (the Debian
# packages it needs are installed first when missing).
#
#   scripts/build-web.sh            # the libraries once into the cache, then the game into build-web/
#   scripts/build-web.sh --libs     # only the libraries
#
# Debian's emscripten has no ports, so SDL2, SDL2_ttf (with freetype), SDL2_image (with its SVG
# loader), SDL2_mixer and SQLite are built from Debian's source packages, fetched with apt-get
# through a source list of this script's own. They go into a cache outside the clone
# (HENSTORM_WEB_CACHE, default ${XDG_CACHE_HOME:-~/.cache}/henstorm-web) that later builds reuse.
# HENSTORM_WEB_OUT puts the page elsewhere; JOBS sets the parallel build jobs (default 4).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CACHE="${HENSTORM_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/henstorm-web}"
# The libraries' recipe has a number: a change of their build options (below) bumps it, so a
# cache made by an older recipe is left as it was (an older checkout keeps using it) and the new
# one is built beside it once.
LIBS_RECIPE=2
SYSROOT="$CACHE/sysroot-$LIBS_RECIPE"
LIB_BUILD="$CACHE/build-$LIBS_RECIPE"
JOBS="${JOBS:-4}"
OUT="${HENSTORM_WEB_OUT:-$ROOT/build-web}"
only_libs=false
[ "${1:-}" = "--libs" ] && only_libs=true

# The Debian packages the browser build needs, installed when missing (through sudo when not root).
packages=(emscripten build-essential dpkg-dev tcl cmake ninja-build nlohmann-json3-dev fonts-wqy-microhei python3
    fonts-quicksand python3-fonttools binaryen zopfli brotli)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "build-web: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

need() { command -v "$1" >/dev/null || { echo "build-web: $1 is missing ($2)" >&2; exit 1; }; }
need emcc "apt-get install emscripten"
need emcmake "apt-get install emscripten"
need cmake "apt-get install cmake"
need ninja "apt-get install ninja-build"
need dpkg-source "apt-get install dpkg-dev"
need tclsh "apt-get install tcl (SQLite's single-file source is generated with it)"
mkdir -p "$CACHE/src" "$SYSROOT"
# emcc's JavaScript tools need Debian's node modules (acorn), which a node from elsewhere does
# not look for by itself.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
log() { echo "build-web: $*"; }

# --- Debian's source packages, through an apt configuration of our own (nothing system-wide). ---
APT_DIR="$CACHE/apt"
apt_opts=()
apt_setup() {
    mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/parts"
    # The machine's own Debian mirrors, as deb-src entries.
    {
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
        done
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            awk 'BEGIN { RS = ""; FS = "\n" }
                 /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*debian/ {
                     uris = ""; suites = ""; comps = ""; key = ""
                     for (i = 1; i <= NF; i++) {
                         if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
                         if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
                         if ($i ~ /^Components:/) { comps = $i; sub(/^Components:[ \t]*/, "", comps) }
                         if ($i ~ /^Signed-By:/) { key = $i; sub(/^Signed-By:[ \t]*/, "", key) }
                     }
                     n = split(uris, u, " "); m = split(suites, s, " ")
                     for (a = 1; a <= n; a++) for (b = 1; b <= m; b++)
                         printf "deb-src %s%s %s %s\n", (key ? "[signed-by=" key "] " : ""), u[a], s[b], comps
                 }' "$f"
        done
    } | grep -v -e 'security' -e '^deb-src \[.*\] *$' | sort -u >"$APT_DIR/sources.list"
    if [ ! -s "$APT_DIR/sources.list" ]; then
        echo "build-web: found no Debian mirror in /etc/apt to take the source packages from" >&2
        exit 1
    fi
    apt_opts=(-o "Dir::Etc::SourceList=$APT_DIR/sources.list" -o "Dir::Etc::SourceParts=$APT_DIR/parts"
        -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache" -o "APT::Sandbox::User=root")
    [ "$(id -u)" -ne 0 ] && apt_opts[-1]="APT::Sandbox::User=$(id -un)"
    if [ ! -e "$APT_DIR/updated" ]; then
        log "reading the source package lists"
        apt-get "${apt_opts[@]}" -qq update
        touch "$APT_DIR/updated"
    fi
}

# Unpacks source package $1 under $CACHE/src (once) and prints its folder.
fetch() {
    local pkg="$1" dir
    dir="$(find "$CACHE/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n1)"
    if [ -z "$dir" ]; then
        [ ${#apt_opts[@]} -gt 0 ] || apt_setup >&2
        log "fetching the source of $pkg" >&2
        (cd "$CACHE/src" && apt-get "${apt_opts[@]}" -qq source "$pkg" >&2)
        dir="$(find "$CACHE/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n1)"
    fi
    [ -n "$dir" ] || { echo "build-web: could not unpack the source of $pkg" >&2; exit 1; }
    echo "$dir"
}

done_mark() { echo "$SYSROOT/.built-$1"; }

# Configures and installs a CMake project for the browser into the sysroot.
cmake_lib() {
    local name="$1" src="$2"
    shift 2
    local build="$LIB_BUILD/$name" c_flags="${C_FLAGS:--O2}"
    rm -rf "$build"
    emcmake cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$SYSROOT" -DCMAKE_PREFIX_PATH="$SYSROOT" -DCMAKE_FIND_ROOT_PATH="$SYSROOT" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$c_flags" "$@" >"$LIB_BUILD/$name.log" 2>&1 ||
        { tail -n 30 "$LIB_BUILD/$name.log" >&2; exit 1; }
    cmake --build "$build" -j "$JOBS" >>"$LIB_BUILD/$name.log" 2>&1 &&
        cmake --install "$build" >>"$LIB_BUILD/$name.log" 2>&1 ||
        { tail -n 30 "$LIB_BUILD/$name.log" >&2; exit 1; }
}

# What the page downloads is mostly code, so the libraries keep only what the game uses.
build_libs() {
    mkdir -p "$LIB_BUILD"
    if [ ! -e "$(done_mark sdl2)" ]; then
        log "building SDL2"
        # SDL's own text conversions, not the C library's iconv: that one brings about 150 KB of
        # legacy CJK code page tables the game never converts.
        cmake_lib sdl2 "$(fetch libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF \
            -DSDL_ASSEMBLY=OFF -DSDL_CPUINFO=OFF -DSDL_SYSTEM_ICONV=OFF
        touch "$(done_mark sdl2)"
    fi
    if [ ! -e "$(done_mark freetype)" ]; then
        log "building freetype"
        # TrueType outlines only (the game's one font), drawn anti-aliased: no other font
        # formats, compressed fonts, variations, or other renderers.
        local ft_config="$LIB_BUILD/freetype-config"
        mkdir -p "$ft_config"
        cat >"$ft_config/modules.h" <<'MODULES'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
        cat >"$ft_config/options.h" <<'OPTIONS'
#include <freetype/config/ftoption.h>
#undef FT_CONFIG_OPTION_USE_ZLIB
#undef FT_CONFIG_OPTION_USE_LZW
#undef FT_CONFIG_OPTION_POSTSCRIPT_NAMES
#undef FT_CONFIG_OPTION_ADOBE_GLYPH_LIST
#undef FT_CONFIG_OPTION_MAC_FONTS
#undef FT_CONFIG_OPTION_SVG
#undef TT_CONFIG_OPTION_GX_VAR_SUPPORT
#undef TT_CONFIG_OPTION_BDF
OPTIONS
        cat >"$ft_config/config.h" <<CONFIG
#define FT_CONFIG_MODULES_H "$ft_config/modules.h"
#define FT_CONFIG_OPTIONS_H "$ft_config/options.h"
CONFIG
        C_FLAGS="-O2 -include $ft_config/config.h" cmake_lib freetype "$(fetch freetype)" -DFT_DISABLE_ZLIB=ON \
            -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
        touch "$(done_mark freetype)"
    fi
    if [ ! -e "$(done_mark sdl2-ttf)" ]; then
        log "building SDL2_ttf"
        cmake_lib sdl2-ttf "$(fetch libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
            -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON
        touch "$(done_mark sdl2-ttf)"
    fi
    if [ ! -e "$(done_mark sdl2-image)" ]; then
        log "building SDL2_image"
        cmake_lib sdl2-image "$(fetch libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
            -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON \
            -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_INSTALL=ON \
            -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
            -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF \
            -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
            -DSDL2IMAGE_XV=OFF
        touch "$(done_mark sdl2-image)"
    fi
    if [ ! -e "$(done_mark sdl2-mixer)" ]; then
        log "building SDL2_mixer"
        cmake_lib sdl2-mixer "$(fetch libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
            -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF \
            -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON \
            -DSDL2MIXER_INSTALL=ON
        touch "$(done_mark sdl2-mixer)"
    fi
    if [ ! -e "$(done_mark sqlite3)" ]; then
        log "building SQLite"
        local src build="$LIB_BUILD/sqlite3"
        src="$(fetch sqlite3)"
        rm -rf "$build" && mkdir -p "$build"
        # The single-file source is generated on the host; only it is compiled for the browser.
        # No threads and no write-ahead log in a browser: the journal is a plain rollback file.
        # The store is one table read and written by key (a reshape renames a table, the checks
        # use table-valued pragmas and sub-selects): what SQL it never says is left out, the
        # parser included, so the grammar is generated with the same options.
        local omit=(-DSQLITE_OMIT_WAL -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_TRIGGER -DSQLITE_OMIT_VIEW
            -DSQLITE_OMIT_WINDOWFUNC -DSQLITE_OMIT_CTE -DSQLITE_OMIT_FOREIGN_KEY -DSQLITE_OMIT_AUTOVACUUM
            -DSQLITE_OMIT_ANALYZE -DSQLITE_OMIT_REINDEX
            -DSQLITE_OMIT_EXPLAIN -DSQLITE_OMIT_JSON -DSQLITE_OMIT_DATETIME_FUNCS -DSQLITE_OMIT_DEPRECATED
            -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_UTF16 -DSQLITE_OMIT_COMPLETE
            -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_OMIT_GET_TABLE -DSQLITE_OMIT_AUTHORIZATION -DSQLITE_OMIT_TRACE
            -DSQLITE_OMIT_INCRBLOB -DSQLITE_OMIT_COMPOUND_SELECT -DSQLITE_OMIT_AUTOINCREMENT
            -DSQLITE_OMIT_INTROSPECTION_PRAGMAS -DSQLITE_OMIT_DESERIALIZE -DSQLITE_OMIT_GENERATED_COLUMNS
            -DSQLITE_OMIT_BLOB_LITERAL -DSQLITE_OMIT_LOCALTIME -DSQLITE_OMIT_POPEN)
        (cd "$build" && "$src/configure" --disable-tcl >"$build.log" 2>&1 &&
            make sqlite3.c OPTS="${omit[*]}" >>"$build.log" 2>&1) || { tail -n 30 "$build.log" >&2; exit 1; }
        emcc -Os -c "$build/sqlite3.c" -o "$build/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_MEMSTATUS=0 \
            -DSQLITE_DQS=0 -DSQLITE_UNTESTABLE "${omit[@]}" >>"$build.log" 2>&1
        mkdir -p "$SYSROOT/lib" "$SYSROOT/include"
        emar rcs "$SYSROOT/lib/libsqlite3.a" "$build/sqlite3.o"
        cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$SYSROOT/include/" 2>/dev/null ||
            cp "$build/sqlite3.h" "$SYSROOT/include/"
        touch "$(done_mark sqlite3)"
    fi
    # The JSON library is header-only: its Debian headers, copied so the browser build sees no
    # host include folder.
    if [ ! -d "$SYSROOT/include/nlohmann" ]; then
        [ -d /usr/include/nlohmann ] || { echo "build-web: apt-get install nlohmann-json3-dev" >&2; exit 1; }
        cp -r /usr/include/nlohmann "$SYSROOT/include/"
    fi
}

# One build of the libraries at a time: the page's test and the replay check may start together.
exec 9>"$CACHE/.lock"
flock 9
build_libs
flock -u 9
log "libraries ready in $SYSROOT"
$only_libs && exit 0

# --- The game, with its content and font packed into one data file. ---
font="${HENSTORM_FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}"
[ -f "$font" ] || { echo "build-web: no font at $font (apt-get install fonts-wqy-microhei, or set HENSTORM_FONT)" >&2; exit 1; }
obj="$OUT/.build"
mkdir -p "$obj"
# The font holds only the characters the game can show (gathered from content and code), about
# 1% of the full CJK font. Debian's fontTools is for Debian's python3.
py=python3
for p in /usr/bin/python3 python3; do "$p" -c "import fontTools" 2>/dev/null && { py="$p"; break; }; done
"$py" "$ROOT/scripts/web-font.py" "$font" "$obj/game-font.ttf"
# English has its own rounded face, cut the same way (it has no Chinese: its Latin part is kept).
latin="${HENSTORM_LATIN_FONT:-/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf}"
[ -f "$latin" ] || { echo "build-web: no English font at $latin (apt-get install fonts-quicksand, or set HENSTORM_LATIN_FONT)" >&2; exit 1; }
"$py" "$ROOT/scripts/web-font.py" "$latin" "$obj/latin-font.ttf"
# The content as the data file holds it: the same files without the white space of their text.
python3 "$ROOT/scripts/web-content.py" "$ROOT/content" "$obj/content"
log "building the game"
# Smallest code: the page's download is most of its start on a phone.
emcmake cmake -S "$ROOT" -B "$obj" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DHENSTORM_WEB_SYSROOT="$SYSROOT" \
    -DHENSTORM_WEB_FONT="$obj/game-font.ttf" -DHENSTORM_WEB_LATIN_FONT="$obj/latin-font.ttf" \
    -DHENSTORM_WEB_CONTENT="$obj/content" -DHENSTORM_TESTS=OFF -DHENSTORM_BENCH=OFF >"$obj/configure.log" 2>&1 ||
    { tail -n 30 "$obj/configure.log" >&2; exit 1; }
# The content is packed at link time: a changed scene, sound or font must repack it (the copy
# changes only where its source did; a removed file shows as a newer folder).
find "$obj/content" "$obj/game-font.ttf" "$obj/latin-font.ttf" -newer "$obj/henstorm.data" 2>/dev/null | grep -q . &&
    rm -f "$obj/henstorm.html"
cmake --build "$obj" -j "$JOBS"
# Binaryen's size passes once more over the linked module, run to a fixed point (about 10% off).
if command -v wasm-opt >/dev/null && [ "$obj/henstorm.wasm" -nt "$obj/henstorm.opt.wasm" ]; then
    log "shrinking the wasm"
    wasm-opt -Oz --converge --enable-bulk-memory --enable-sign-ext --enable-mutable-globals \
        "$obj/henstorm.wasm" -o "$obj/henstorm.opt.wasm"
fi
mkdir -p "$obj/page"
cp "$obj/henstorm.html" "$obj/henstorm.js" "$obj/henstorm.data" "$obj/page/"
# The page's own messages, both languages, from the game's text tables.
python3 - "$ROOT/content/strings" "$obj/page/henstorm.html" <<'PY'
import json, sys
tables, page = sys.argv[1], sys.argv[2]
texts = {}
for code in ("zh", "en"):
    with open(f"{tables}/{code}.json", encoding="utf-8") as f:
        texts[code] = {k: v for k, v in json.load(f)["texts"].items() if k.startswith("page.")}
with open(page, encoding="utf-8") as f:
    html = f.read()
if "/*PAGE_TEXTS*/{}" not in html:
    sys.exit("build-web: the page has no place for its texts (/*PAGE_TEXTS*/{})")
# "</" cannot end the script early once escaped.
html = html.replace("/*PAGE_TEXTS*/{}", json.dumps(texts, ensure_ascii=False).replace("</", "<\\/"))
with open(page, "w", encoding="utf-8") as f:
    f.write(html)
PY
if [ -f "$obj/henstorm.opt.wasm" ] && [ "$obj/henstorm.opt.wasm" -nt "$obj/henstorm.wasm" ]; then
    cp "$obj/henstorm.opt.wasm" "$obj/page/henstorm.wasm"
else
    cp "$obj/henstorm.wasm" "$obj/page/henstorm.wasm"
fi
# Named by contents, listed for the service worker, precompressed.
"$py" "$ROOT/scripts/web-pack.py" "$obj/page" "$OUT"
log "page in $OUT; serve it with scripts/serve-web.sh"
