#!/usr/bin/env bash
# Serves the browser build (build-web/, made by scripts/build-web.sh) over HTTP.
#
#   scripts/serve-web.sh [--port N] [--bind ADDRESS] [--dir DIR]
#
# By default on port 8080 of every network interface, so a phone on the same network can open
# http://THIS-MACHINE'S-ADDRESS:8080/ (the addresses are printed). --bind 127.0.0.1 keeps it to
# this machine. Ctrl-C stops it.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
port=8080
bind=0.0.0.0
dir="$ROOT/build-web"
while [ $# -gt 0 ]; do
    case "$1" in
        --port) port="$2"; shift 2 ;;
        --bind) bind="$2"; shift 2 ;;
        --dir) dir="$2"; shift 2 ;;
        -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
        *) echo "serve-web: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ ! -f "$dir/index.html" ]; then
    echo "serve-web: no page in $dir: build it first with scripts/build-web.sh" >&2
    exit 1
fi
if [ "$bind" = "0.0.0.0" ]; then
    echo "serve-web: on this machine http://127.0.0.1:$port/"
    for a in $(hostname -I 2>/dev/null); do
        case "$a" in *:*) ;; *) echo "serve-web: on the same network http://$a:$port/" ;; esac
    done
else
    echo "serve-web: http://$bind:$port/"
fi
exec python3 - "$dir" "$bind" "$port" <<'PY'
import functools, http.server, sys

root, bind, port = sys.argv[1], sys.argv[2], int(sys.argv[3])

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".data": "application/octet-stream",
                      ".js": "text/javascript", ".webmanifest": "application/manifest+json",
                      ".svg": "image/svg+xml"}

    def end_headers(self):
        # A new build is picked up at the next reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        sys.stderr.write("serve-web: %s %s\n" % (self.address_string(), fmt % args))

http.server.ThreadingHTTPServer((bind, port), functools.partial(Handler, directory=root)).serve_forever()
PY
