#!/usr/bin/env bash
# Runs one fuzz target for a while: scripts/fuzz.sh TARGET SECONDS (TARGET is a file name in
# tests/fuzz/ without .cpp, e.g. synth_fuzz). Builds the clang sanitizer build (build-asan/) when
# needed, starts from the seed corpus in tests/fuzz/corpus/TARGET/ and keeps what it learns in
# build-asan/fuzz/TARGET/ (never in the tree). A crashing input is saved there as crash-*, and
# the script exits non-zero. `scripts/fuzz.sh --list` names the targets.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--list" ]; then
  for f in tests/fuzz/*.cpp; do basename "$f" .cpp; done
  exit 0
fi
if [ $# -lt 1 ] || [ ! -f "tests/fuzz/$1.cpp" ]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS]   targets: $(for f in tests/fuzz/*.cpp; do printf '%s ' "$(basename "$f" .cpp)"; done)" >&2
  exit 2
fi
target=$1
seconds=${2:-60}
case "$seconds" in ''|*[!0-9]*) echo "scripts/fuzz.sh: SECONDS must be a whole number" >&2; exit 2 ;; esac

if [ "${HENSTORM_FUZZ_NO_BUILD:-}" != 1 ]; then
  [ -f build-asan/CMakeCache.txt ] || cmake --preset asan >/dev/null
  cmake --build --preset asan --target "$target" >/dev/null
fi

work=build-asan/fuzz/$target
mkdir -p "$work/corpus"
seeds=tests/fuzz/corpus/$target
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
# New inputs go to the work corpus; the seeds are read only.
exec "build-asan/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "$seeds"
