#!/usr/bin/env python3
"""The browser build in headless Chromium, driven through chromedriver (WebDriver over HTTP).

    browser_test.py SITE_DIR              the walk: first frame, menu, settings, map, shop, Level1
                                          with the bot, a reload that keeps a setting, Escape as
                                          back, the exit button and playing again
    browser_test.py SITE_DIR --measure    frame times of Level4 played by the bot for 30 s

The page is served from a loopback port by scripts/serve-web.sh. Taps are real touches (and one
mouse click) at the place on the canvas where the game says a button is; the checks read the
game's state through the page's probes and the screenshots' pixels.
"""
import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MIN_COLOURS = 24


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, limit):
    end = time.time() + limit
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.2)
    raise RuntimeError("nothing listens on port %d" % port)


def png_pixels(data):
    """Decodes an 8-bit, non-interlaced RGB or RGBA PNG into (width, height, rows of RGB tuples)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG format"
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def picture_facts(png):
    """Distinct colours, and the share of pixels that are not near black."""
    w, h, rows = png_pixels(png)
    colours, lit = set(), 0
    for row in rows:
        for p in row:
            colours.add(p)
            if max(p) > 24:
                lit += 1
    return len(colours), lit / float(w * h), rows


def difference(rows_a, rows_b):
    """The share of pixels that differ clearly between two pictures of the same size."""
    changed = total = 0
    for ra, rb in zip(rows_a, rows_b):
        for pa, pb in zip(ra, rb):
            total += 1
            if sum(abs(x - y) for x, y in zip(pa, pb)) > 60:
                changed += 1
    return changed / float(max(total, 1))


class Browser:
    """A chromedriver session on headless Chromium."""

    def __init__(self, profile):
        self.port = free_port()
        self.log = open(os.path.join(profile, "chromedriver.log"), "w")
        self.driver = subprocess.Popen(["chromedriver", "--port=%d" % self.port], stdout=self.log,
                                       stderr=subprocess.STDOUT)
        wait_port(self.port, 30)
        args = ["--headless=new", "--window-size=540,960", "--enable-unsafe-swiftshader",
                "--use-angle=swiftshader", "--ignore-gpu-blocklist", "--no-first-run",
                "--user-data-dir=" + os.path.join(profile, "chromium")]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        binary = shutil.which("chromium") or "/usr/bin/chromium"
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": {"binary": binary, "args": args}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def call(self, method, path, body=None, limit=120):
        url = "http://127.0.0.1:%d%s" % (self.port, path)
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=limit) as answer:
                return json.loads(answer.read())["value"]
        except urllib.error.HTTPError as e:
            raise RuntimeError("WebDriver %s %s: %s" % (method, path, e.read().decode()[:400]))

    def s(self, method, path, body=None):
        return self.call(method, "/session/%s%s" % (self.session, path), body)

    def go(self, url):
        self.s("POST", "/url", {"url": url})

    def js(self, script, *args):
        return self.s("POST", "/execute/sync", {"script": script, "args": list(args)})

    def screenshot(self):
        return base64.b64decode(self.s("GET", "/screenshot"))

    def pointer(self, kind, x, y):
        self.s("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "finger" if kind == "touch" else "mouse",
            "parameters": {"pointerType": kind},
            "actions": [{"type": "pointerMove", "duration": 0, "x": int(x), "y": int(y), "origin": "viewport"},
                        {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 80},
                        {"type": "pointerUp", "button": 0}]}]})
        self.s("DELETE", "/actions")

    def key(self, value):
        self.s("POST", "/actions", {"actions": [{"type": "key", "id": "keys", "actions": [
            {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})

    def close(self):
        try:
            self.call("DELETE", "/session/" + self.session, limit=30)
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
        self.log.close()


# The page's probes, through the game's exported functions.
SCENE = "return window.Module && Module._henstorm_scene ? UTF8ToString(Module._henstorm_scene()) : ''"
PREF = ("return Module.ccall('henstorm_pref', 'string', ['string'], [arguments[0]])")
# Where the game says a button is, in the page's CSS pixels; null when it is not shown.
LOCATE = """
const at = Module.ccall('henstorm_locate', 'string', ['string'], [arguments[0]]);
if (!at) return null;
const [x, y] = at.split(' ').map(Number);
const c = Module.canvas, r = c.getBoundingClientRect();
return [r.left + x * r.width / c.width, r.top + y * r.height / c.height];
"""


# The middle of the page's "Play again" button while it shows, else null.
CLOSED_BUTTON = """
const e = document.getElementById('again');
if (!e || e.offsetParent === null) return null;
const r = e.getBoundingClientRect();
return [r.left + r.width / 2, r.top + r.height / 2];
"""


class Walk:
    def __init__(self, browser, base):
        self.b = browser
        self.base = base

    def until(self, what, check, limit=30):
        end = time.time() + limit
        while time.time() < end:
            value = check()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError("not within %d s: %s (scene %r)" % (limit, what, self.scene()))

    def scene(self):
        try:
            return self.b.js(SCENE)
        except RuntimeError:
            return "?"

    def open(self, query):
        started = time.time()
        self.b.go(self.base + "index.html?sw=0" + query)
        self.until("the first frame", lambda: self.b.js("return window.henstormFirstFrameMs || 0"), 90)
        return time.time() - started, self.b.js("return window.henstormFirstFrameMs")

    def tap(self, path, kind="touch"):
        at = self.until("button %s shown" % path, lambda: self.b.js(LOCATE, path), 20)
        self.b.pointer(kind, at[0], at[1])

    def pref(self, key):
        return self.b.js(PREF, key)


def check_picture(name, png, out_dir):
    with open(os.path.join(out_dir, name + ".png"), "wb") as f:
        f.write(png)
    colours, lit, rows = picture_facts(png)
    print("%s: %d colours, %.0f%% lit" % (name, colours, lit * 100))
    assert colours >= MIN_COLOURS, "%s shows only %d colours" % (name, colours)
    assert lit > 0.05, "%s is black" % name
    return rows


# The game's web service against the loopback server: (address, size limit, state, a piece of
# the text or of the error).
DOWNLOADS = [
    ("{base}manifest.webmanifest", 1 << 20, "done", '"short_name": "Henstorm"'),
    ("{base}no-such-file.json", 1 << 20, "failed", "HTTP 404"),
    ("{base}manifest.webmanifest", 16, "failed", "answer larger than 16 bytes"),
    ("http://127.0.0.1:{closed}/", 1 << 20, "failed", "no answer"),
    ("file:///etc/passwd", 1 << 20, "failed", "not an http or https address"),
]


def check_downloads(w, base):
    for address, limit, state, piece in DOWNLOADS:
        url = address.format(base=base, closed=free_port())
        rid = w.b.js("return Module.ccall('henstorm_web_get', 'number', ['string', 'number'], [arguments[0], arguments[1]])", url, limit)
        assert rid > 0, "no request id for %s" % url
        poll = "return JSON.parse(UTF8ToString(Module._henstorm_web_poll(arguments[0])))"
        got = w.until("an answer for %s" % url, lambda: (lambda r: r if r["state"] != "pending" else None)(
            w.b.js(poll, rid)), 20)
        assert got["state"] == state, "%s: %s, expected %s" % (url, got, state)
        assert piece in (got["text"] if state == "done" else got["error"]), "%s: %s" % (url, got)
    print("downloads: %d cases" % len(DOWNLOADS))


def walk(b, base, out_dir):
    w = Walk(b, base)
    wall, first = w.open("&autoplay=1")
    print("first frame: %.0f ms after navigation (%.1f s wall)" % (first, wall))
    w.until("the main menu", lambda: w.scene() == "Main")
    w.until("the menu's buttons", lambda: b.js(LOCATE, "Canvas/MainContent/btn_Start"))
    time.sleep(1.0)  # the menu's entrance animations settle
    menu = check_picture("menu", b.screenshot(), out_dir)
    check_downloads(w, base)

    # The settings by mouse, the rest by touch: music off.
    assert w.pref("Music") == "1", "a fresh page starts with the music on"
    w.tap("Canvas/MainContent/btn_Setting", kind="mouse")
    w.tap("Canvas/panel_Setting/MusicRow/btn_MusicOn")
    w.until("music off in the preferences", lambda: w.pref("Music") == "0", 10)
    w.until("the setting copied to the browser's storage", lambda: b.js("return Module.henstormSyncs") > 0, 10)
    w.tap("Canvas/panel_Setting/btn_ExitSetting")

    # Through the loading screen to the map, the shop of level 1, and into the level.
    w.tap("Canvas/MainContent/btn_Start")
    w.until("the level map", lambda: w.scene() == "Map_Level", 30)
    w.tap("Canvas/Scroll/Path/Levels/Level1")
    w.tap("Canvas/panelStart/UI/Start")
    w.until("Level1", lambda: w.scene() == "Level1", 30)
    time.sleep(6)  # the bot plays; the first wave is on the screen
    level = check_picture("level1", b.screenshot(), out_dir)
    changed = difference(menu, level)
    print("menu and level differ in %.0f%% of the pixels" % (changed * 100))
    assert changed > 0.2, "the level looks like the menu"
    assert w.scene() == "Level1", "the level ended early: %s" % w.scene()

    # A reload keeps the setting; Escape (the back key) leads from the map to the menu.
    w.open("")
    w.until("the main menu again", lambda: w.scene() == "Main")
    assert w.pref("Music") == "0", "the reload lost the music setting: %r" % w.pref("Music")
    for how in ("the browser's back button", "Escape"):
        w.tap("Canvas/MainContent/btn_Start")
        w.until("the level map again", lambda: w.scene() == "Map_Level", 30)
        w.until("the map's buttons", lambda: b.js(LOCATE, "Canvas/Scroll/Path/Levels/Level1"))
        if how == "Escape":
            b.key("\ue00c")
        else:
            b.s("POST", "/back", {})
        w.until("the main menu after %s" % how, lambda: w.scene() == "Main", 30)

    # The exit button: a page cannot close its tab, so the game ends and the page offers a new
    # start, which opens the menu again with the setting kept.
    w.tap("Canvas/MainContent/btn_Exit")
    w.tap("Canvas/panel_Exit/btn_Yes")
    w.until("the page's closing notice", lambda: b.js(CLOSED_BUTTON), 10)
    frames = b.js("return Module._henstorm_frames()")
    time.sleep(0.5)
    assert b.js("return Module._henstorm_frames()") == frames, "the game still runs after it ended"
    b.js("window.henstormFirstFrameMs = 0")
    at = b.js(CLOSED_BUTTON)
    b.pointer("touch", at[0], at[1])
    w.until("the first frame after playing again", lambda: b.js("return window.henstormFirstFrameMs || 0"), 90)
    w.until("the main menu after playing again", lambda: w.scene() == "Main")
    assert w.pref("Music") == "0", "playing again lost the music setting"
    print("walk passed")


def measure(b, base, seconds=30):
    w = Walk(b, base)
    wall, first = w.open("&scene=Level4&autoplay=1")
    w.until("Level4", lambda: w.scene() == "Level4")
    time.sleep(seconds)
    stats = json.loads(b.js("return UTF8ToString(Module._henstorm_stats())"))
    print("first frame %.0f ms; Level4 for %d s: %s" % (first, seconds, json.dumps(stats)))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    site = os.path.abspath(sys.argv[1])
    for tool in ("chromium", "chromedriver"):
        if not shutil.which(tool):
            print("skipped: %s is not installed (apt-get install chromium chromium-driver)" % tool)
            return 77
    if not os.path.isfile(os.path.join(site, "index.html")):
        print("no page in %s: build it with scripts/build-web.sh" % site)
        return 1
    profile = tempfile.mkdtemp(prefix="henstorm-web-test-")
    port = free_port()
    server = subprocess.Popen([os.path.join(ROOT, "scripts", "serve-web.sh"), "--bind", "127.0.0.1", "--port",
                               str(port), "--dir", site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    browser = None
    try:
        wait_port(port, 30)
        browser = Browser(profile)
        base = "http://127.0.0.1:%d/" % port
        if "--measure" in sys.argv:
            measure(browser, base)
        else:
            walk(browser, base, os.environ.get("HENSTORM_WEB_SHOTS", profile))
        return 0
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait(10)
        if "HENSTORM_WEB_SHOTS" not in os.environ:
            shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
