#!/usr/bin/env python3
"""Lays out the browser build for serving: the page's big files named by their contents,
the service worker's list of everything to keep, and each file precompressed beside it.

    web-pack.py BUILD_DIR OUT_DIR

BUILD_DIR holds emcc's henstorm.html/.js/.wasm/.data; OUT_DIR gets index.html,
henstorm.HASH.js/.wasm/.data, the manifest, the icons and service-worker.js, and NAME.gz
(zopfli when installed, else gzip -9) and NAME.br (brotli, when installed) beside each file
worth compressing. Prints each file's sizes and the totals a browser downloads.
"""
import glob
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WEB = os.path.join(ROOT, "web")
HASHED = ("henstorm.js", "henstorm.wasm", "henstorm.data")
COMPRESSED = (".html", ".js", ".wasm", ".data", ".webmanifest", ".svg", ".json")


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:16]


def replace_once(text, old, new, what):
    if text.count(old) != 1:
        raise SystemExit("web-pack: %s: expected one %r" % (what, old))
    return text.replace(old, new)


def compress(path):
    """Writes path.gz and path.br where they come out smaller; returns (gz, br) sizes or None."""
    size = os.path.getsize(path)
    gz = br = None
    if shutil.which("zopfli"):
        subprocess.run(["zopfli", "--i5", path], check=True)
    else:
        with open(path, "rb") as src, gzip.GzipFile(path + ".gz", "wb", 9, mtime=0) as dst:
            shutil.copyfileobj(src, dst)
    gz = os.path.getsize(path + ".gz")
    if shutil.which("brotli"):
        subprocess.run(["brotli", "-f", "-q", "11", "-o", path + ".br", path], check=True)
        br = os.path.getsize(path + ".br")
    for suffix, got in ((".gz", gz), (".br", br)):
        if got is not None and got >= size:
            os.remove(path + suffix)
    return gz if gz < size else None, br if br is not None and br < size else None


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    # What an earlier build left: its hashed files and compressed copies.
    for pattern in ("henstorm.*", "*.gz", "*.br", "icons/*", "screenshots/*"):
        for old in glob.glob(os.path.join(out, pattern)):
            os.remove(old)

    names = {}
    for name in HASHED:
        stem, ext = os.path.splitext(name)
        names[name] = "%s.%s%s" % (stem, digest(os.path.join(build, name)), ext)
        shutil.copyfile(os.path.join(build, name), os.path.join(out, names[name]))
    for folder in ("icons", "screenshots"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
        for item in sorted(os.listdir(os.path.join(WEB, folder))) if os.path.isdir(os.path.join(WEB, folder)) else []:
            shutil.copyfile(os.path.join(WEB, folder, item), os.path.join(out, folder, item))
    shutil.copyfile(os.path.join(WEB, "manifest.webmanifest"), os.path.join(out, "manifest.webmanifest"))

    with open(os.path.join(build, "henstorm.html"), encoding="utf-8") as f:
        page = f.read()
    page = replace_once(page, 'src="henstorm.js"', 'src="%s"' % names["henstorm.js"], "the page")
    page = replace_once(page, "var files = window.henstormFiles = {};",
                        "var files = window.henstormFiles = %s;" % json.dumps(
                            {k: v for k, v in names.items() if k != "henstorm.js"}), "the page")
    # The big files start downloading with the page itself, not once its script has checked
    # the browser (a WebGL probe can take a good part of a second on a phone).
    preload = "".join('<link rel="preload" href="%s" as="%s"%s>\n' % (
        names[n], kind, " crossorigin" if kind == "fetch" else "") for n, kind in (
        ("henstorm.js", "script"), ("henstorm.wasm", "fetch"), ("henstorm.data", "fetch")))
    page = replace_once(page, "</head>", preload + "</head>", "the page")
    build_id = hashlib.sha256("".join(sorted(names.values())).encode() + page.encode()).hexdigest()[:16]
    page = replace_once(page, "window.henstormBuild = 'dev';", "window.henstormBuild = '%s';" % build_id,
                        "the page")
    with open(os.path.join(out, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)

    # Everything the page loads, the service worker kept in one list.
    # (The other icons and the screenshots are the browser's, for installing: not kept.)
    keep = ["./", "index.html", "manifest.webmanifest"] + sorted(names.values()) + ["icons/icon.svg"]
    with open(os.path.join(WEB, "service-worker.js"), encoding="utf-8") as f:
        worker = f.read()
    worker = replace_once(worker, "const BUILD = 'dev';", "const BUILD = '%s';" % build_id, "the worker")
    worker = replace_once(worker, "const FILES = ['./', 'index.html'];",
                          "const FILES = %s;" % json.dumps(keep), "the worker")
    with open(os.path.join(out, "service-worker.js"), "w", encoding="utf-8") as f:
        f.write(worker)

    rows, totals = [], [0, 0, 0]
    for rel in keep[1:] + ["service-worker.js"]:
        path = os.path.join(out, rel)
        size = os.path.getsize(path)
        gz = br = None
        if rel.endswith(COMPRESSED):
            gz, br = compress(path)
        rows.append((rel, size, gz, br))
        totals[0] += size
        totals[1] += gz or size
        totals[2] += br or gz or size
    for rel, size, gz, br in rows:
        print("web-pack: %-34s %9d bytes, gzip %9s, brotli %9s" % (rel, size, gz or "-", br or "-"))
    print("web-pack: all files %d bytes; as sent with gzip %d, with brotli %d" % tuple(totals))
    return 0


if __name__ == "__main__":
    sys.exit(main())
