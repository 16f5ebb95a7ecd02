#!/bin/sh
# Three score servers on one PostgreSQL (run under with_postgres.sh), fed by many clients at once:
# real replays made by the headless driver and the bot, forged copies of them, each sent again
# and again, and one server killed outright halfway. Every honest run must end ranked exactly
# once, every forged one refused, and nothing the killed server had taken may be lost.
#
#   tests/scores/with_postgres.sh tests/scores/three_servers.sh BUILD_DIR [RUNS [SENDINGS]]
#
# RUNS (default 100) honest runs of Level1 are recorded first (tests/scores/make_runs.sh); each
# is also forged three ways, and SENDINGS (default 2000) sendings spread over all of them.
set -eu
build=$1
count=${2:-100}
sendings=${3:-2000}
here=$(dirname "$0")
: "${HENSTORM_TEST_PG:?run under tests/scores/with_postgres.sh}"

work=$(mktemp -d "${TMPDIR:-/tmp}/henstorm-three.XXXXXX")
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

sh "$here/make_runs.sh" "$build/henstorm-sim" "$work/runs" "$count" 4
runs=$work/runs

db="$HENSTORM_TEST_PG/three_$$"
psql_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
"$psql_bin/psql" -q -d "$HENSTORM_TEST_PG/postgres" -c "CREATE DATABASE three_$$"

# Each server on a free port of its own (the log says which); they share the database. Short
# leases, so the killed server's runs go to the others within seconds; limits raised for one
# address sending much.
servers=""
for n in 1 2 3; do
  "$build/henstorm-scores" --db "$db" --listen 127.0.0.1:0 --workers 2 --lease 4 \
      --player-rate 100000 --address-rate 1000000 >"$work/server$n.log" 2>&1 &
  pid=$!
  pids="$pids $pid"
  eval "pid$n=$pid"
  port=""
  for i in $(seq 600); do
    port=$(sed -n 's/.* serving on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/server$n.log")
    if [ -n "$port" ]; then break; fi
    if ! kill -0 "$pid" 2>/dev/null; then cat "$work/server$n.log" >&2; exit 1; fi
    sleep 0.1
  done
  [ -n "$port" ] || { echo "server $n did not start" >&2; exit 1; }
  servers="$servers${servers:+,}127.0.0.1:$port"
done

status=0
"$build/henstorm-scores-load" --servers "$servers" --manifest "$runs/manifest" --sendings "$sendings" \
    --clients 24 --players 40 --kill "$pid2" --kill-after $((sendings / 2)) --wait 600 || status=$?
for n in 1 2 3; do
  echo "server $n: $(grep -c " ranked" "$work/server$n.log" || true) ranked, $(grep -c " refused:" "$work/server$n.log" || true) refused"
done
if [ "$status" -ne 0 ]; then tail -n 20 "$work"/server*.log >&2; fi
exit "$status"
