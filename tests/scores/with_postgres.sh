#!/bin/sh
# Runs a command beside a PostgreSQL server of its own: a new cluster in a temporary folder
# (initdb), listening on a free loopback port and a socket in that folder, stopped and removed
# when the command ends. The command finds it in HENSTORM_TEST_PG ("postgresql://USER@127.0.0.1:PORT",
# no database). Run as root, the cluster belongs to the "postgres" user Debian's package made.
#
#   tests/scores/with_postgres.sh COMMAND [ARG...]
# Exits 77 (skipped) when PostgreSQL's programs are not installed.
set -eu

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "with_postgres: PostgreSQL is not installed (scripts/install-deps.sh installs it)" >&2
  exit 77
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/henstorm-pg.XXXXXX")
run_as=""
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  user=postgres
  chown postgres "$dir"
  run_as="runuser -u postgres --"
fi

stop() {
  $run_as "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM HUP

$run_as "$bin/initdb" -D "$dir/data" -U "$user" --auth=trust -E UTF8 --no-sync >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }

# A free port: a random one, tried again when the server cannot take it.
started=""
for attempt in 1 2 3 4 5; do
  port=$(shuf -i 20000-60000 -n 1)
  if $run_as "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
       -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c fsync=off -c max_connections=200" \
       start >/dev/null 2>&1; then
    started=1
    break
  fi
done
if [ -z "$started" ]; then
  cat "$dir/server.log" >&2
  exit 1
fi

export HENSTORM_TEST_PG="postgresql://$user@127.0.0.1:$port"
"$@"
