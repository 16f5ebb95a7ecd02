#!/bin/sh
# Records COUNT real runs of Level1 with the headless driver and the bot, one seed each, JOBS at
# a time, into OUT as seed-N.hsr, and lists them in OUT/manifest (the load client's input).
#
#   tests/scores/make_runs.sh SIM OUT COUNT [JOBS]
set -eu
sim=$1
out=$2
count=$3
jobs=${4:-4}
mkdir -p "$out"
: >"$out/manifest"
seq 1 "$count" | xargs -P "$jobs" -I{} sh -c '
  data=$(mktemp -d)
  "$1" --data "$data" --seed {} -e "load Level1; autoplay on; wait 90" >/dev/null 2>&1 || true
  if [ -f "$data/replays/best-Level1.hsr" ]; then cp "$data/replays/best-Level1.hsr" "$2/seed-{}.hsr"; fi
  rm -rf "$data"
' sh "$sim" "$out"
for f in "$out"/seed-*.hsr; do [ -f "$f" ] && echo "$f" >>"$out/manifest"; done
echo "recorded $(wc -l <"$out/manifest") runs of Level1"
