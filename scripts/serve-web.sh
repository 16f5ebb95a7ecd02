#!/usr/bin/env bash
# Serves the browser build (build-web/, made by scripts/build-web.sh) over HTTP.
#
#   scripts/serve-web.sh [--port N] [--bind ADDRESS] [--dir DIR]
#
# By default on port 8080 of every network interface, so a phone on the same network can open
# http://THIS-MACHINE'S-ADDRESS:8080/ (the addresses are printed). --bind 127.0.0.1 keeps it to
# this machine. Ctrl-C stops it. Files are sent as build-web.sh precompressed them (brotli or
# gzip, whichever the browser takes); those named by their contents are kept by the browser for
# a year, the rest are asked again each visit (answered "not modified" while unchanged).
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
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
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
import email.utils, functools, http.server, os, re, sys

root, bind, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
# Files named by their contents (henstorm.1a2b3c4d5e6f.wasm) never change: kept for a year.
# Every other file is asked again each time (answered "not modified" while it is the same).
IMMUTABLE = re.compile(r"\.[0-9a-f]{12,}\.[a-z]+$")
# build-web.sh writes NAME.br (brotli) and NAME.gz beside each large file; the first the
# browser accepts is sent, with the plain file's type.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".data": "application/octet-stream",
                      ".js": "text/javascript", ".webmanifest": "application/manifest+json",
                      ".svg": "image/svg+xml", ".html": "text/html; charset=utf-8"}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's own address
        if not os.path.isfile(path) or path.endswith((".br", ".gz")):
            self.send_error(404, "File not found")
            return None
        accepted = {e.split(";")[0].strip() for e in self.headers.get("Accept-Encoding", "").split(",")}
        sent, encoding = path, None
        for name, suffix in ENCODINGS:
            if name in accepted and os.path.isfile(path + suffix):
                sent, encoding = path + suffix, name
                break
        st = os.stat(sent)
        modified = email.utils.formatdate(int(st.st_mtime), usegmt=True)
        tag = '"%x-%x%s"' % (int(st.st_mtime), st.st_size, "-" + encoding if encoding else "")
        if self.headers.get("If-None-Match") == tag or (
                "If-None-Match" not in self.headers and self.headers.get("If-Modified-Since") == modified):
            self.send_response(304)
            self.common_headers(path, tag, modified)
            self.end_headers()
            return None
        f = open(sent, "rb")
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(st.st_size))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.common_headers(path, tag, modified)
        self.end_headers()
        return f

    def common_headers(self, path, tag, modified):
        immutable = IMMUTABLE.search(os.path.basename(path))
        self.send_header("Cache-Control", "public, max-age=31536000, immutable" if immutable else "no-cache")
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", modified)
        self.send_header("Vary", "Accept-Encoding")

    def log_message(self, fmt, *args):
        sys.stderr.write("serve-web: %s %s\n" % (self.address_string(), fmt % args))


http.server.ThreadingHTTPServer((bind, port), functools.partial(Handler, directory=root)).serve_forever()
PY
