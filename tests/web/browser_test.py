#!/usr/bin/env python3
"""The browser build in headless Chromium, driven through chromedriver (WebDriver over HTTP).

    browser_test.py SITE_DIR              the walk: first frame, menu, settings, map, shop, Level1
                                          with the bot, a reload that keeps a setting, Escape as
                                          back, the exit button and playing again; then the
                                          phone checks (emulated phones and a tablet, both ways)
    browser_test.py SITE_DIR --phone      the phone checks only
    browser_test.py SITE_DIR --load       the page load checks only (tests/web/page_load.py): the
                                          download's size, offline play, a new build taking over
    browser_test.py SITE_DIR --measure    frame times and WebGL draw calls and uploads of Level4
                                          played by the bot for 30 s; first
                                          frames on emulated 4G and slow 4G, fresh and warm; the
                                          longest frame of each scene change at 4x CPU throttling
    browser_test.py SITE_DIR --measure=load,freezes   only those parts (frames, load, freezes)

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
                # the sound runs from the start, so its pause with the page can be seen
                "--autoplay-policy=no-user-gesture-required",
                "--user-data-dir=" + os.path.join(profile, "chromium")]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        binary = shutil.which("chromium") or "/usr/bin/chromium"
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome", "goog:chromeOptions": {"binary": binary, "args": args},
            "unhandledPromptBehavior": "ignore"}}}  # a prompt the game opens is the test's to answer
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

    def cdp(self, command, **params):
        """A Chrome DevTools command (emulation, raw touch input)."""
        return self.s("POST", "/goog/cdp/execute", {"cmd": command, "params": params})

    def shot(self, width, height, scale, ratio):
        """The viewport's picture at `scale` PNG pixels per CSS pixel (the clip's scale counts
        in device pixels)."""
        return base64.b64decode(self.cdp("Page.captureScreenshot", format="png", clip={
            "x": 0, "y": 0, "width": width, "height": height, "scale": scale / ratio})["data"])

    def fingers(self, tracks):
        """Raw touches: tracks is a list of fingers, each a list of (x, y) it passes through."""
        def points(i):
            return [{"x": t[min(i, len(t) - 1)][0], "y": t[min(i, len(t) - 1)][1], "id": n}
                    for n, t in enumerate(tracks)]
        self.cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=points(0))
        for i in range(1, max(len(t) for t in tracks)):
            self.cdp("Input.dispatchTouchEvent", type="touchMove", touchPoints=points(i))
        self.cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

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


# The game's clock and the page's sound, for the check of a hidden page.
CLOCK = """return {frames: Module._henstorm_frames(), time: Module._henstorm_game_time(),
        scale: Module._henstorm_time_scale(), visible: document.visibilityState === 'visible',
        audio: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : 'none'}"""
RESUME = "GameManager/Canvas/Pause/Box/Resume"


def check_hidden_page(w):
    """A running level with the page hidden (the window minimised, as an app switch or the screen
    going off hides it): no frames and no sound while hidden; shown again, the level is paused on
    its pause panel at the moment it was left, the sound back; Resume plays on."""
    b = w.b
    before = w.until("the level's sound running", lambda: (lambda c: c if c["audio"] == "running" else None)(
        b.js(CLOCK)), 10)
    assert before["scale"] > 0, "the level is not running: %s" % before
    rect = b.s("GET", "/window/rect")
    # A phone's screen going off hides the page without a blur: the window's blur is held back
    # from the game, so the pause must come from the page's visibility alone.
    b.js("""window.henstormNoBlur = (e) => e.stopImmediatePropagation();
    window.addEventListener('blur', window.henstormNoBlur, true);""")
    b.s("POST", "/window/minimize", {})
    hidden = w.until("the page hidden", lambda: (lambda c: c if not c["visible"] else None)(b.js(CLOCK)), 10)
    time.sleep(1.5)
    later = b.js(CLOCK)
    assert later["audio"] == "suspended", "the sound goes on while the page is hidden: %s" % later
    assert later["frames"] - hidden["frames"] <= 1, "frames ran while the page was hidden: %s" % later
    b.s("POST", "/window/rect", {"width": rect["width"], "height": rect["height"]})
    w.until("the pause panel after the page shows again", lambda: b.js(LOCATE, RESUME), 10)
    back = b.js(CLOCK)
    assert back["visible"] and back["scale"] == 0, "the level is not paused: %s" % back
    assert back["time"] - before["time"] < 0.5, "the level ran on while hidden: %s -> %s" % (before, back)
    w.until("the sound back", lambda: b.js(CLOCK)["audio"] == "running", 10)
    b.js("window.removeEventListener('blur', window.henstormNoBlur, true)")
    w.tap(RESUME)
    w.until("the level running again", lambda: b.js(CLOCK)["time"] > back["time"] + 0.2, 10)
    print("hidden page: paused at %.2f s of the level, sound suspended, resumed" % back["time"])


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
    check_hidden_page(w)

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


# Phones and a tablet, each turned both ways: (name, CSS width, height, device pixel ratio,
# safe-area insets top/right/bottom/left, the canvas's backing size). The backing size follows
# the device's ratio up to 2, and at most about 1440 x 2560 pixels in all (the tablet).
PHONES = [
    ("390x844 @3, notch", 390, 844, 3, (47, 0, 34, 0), (780, 1526)),
    ("412x915 @2.625", 412, 915, 2.625, (0, 0, 0, 0), (824, 1830)),
    ("844x390 @3 landscape, notch", 844, 390, 3, (0, 47, 21, 47), (1500, 738)),
    ("915x412 @2.625 landscape", 915, 412, 2.625, (0, 0, 0, 0), (1830, 824)),
    ("1024x1366 @2 tablet", 1024, 1366, 2, (24, 0, 20, 0), (1689, 2181)),
    ("360x640 @1", 360, 640, 1, (0, 0, 0, 0), (360, 640)),
]

# The canvas's place on the page, its backing size and the play field inside it.
LAYOUT = """const c = Module.canvas, r = c.getBoundingClientRect();
return {css: [r.left, r.top, r.width, r.height], px: [c.width, c.height],
        lb: JSON.parse(UTF8ToString(Module._henstorm_letterbox())), scale: visualViewport.scale,
        scroll: [scrollX, scrollY]}"""


def emulate(b, width, height, ratio, insets):
    b.cdp("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio, mobile=True)
    b.cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    top, right, bottom, left = insets
    b.cdp("Emulation.setSafeAreaInsetsOverride", insets={"top": top, "right": right, "bottom": bottom, "left": left})


def check_layout(w, case, out_dir):
    """The canvas covers the safe area at the capped pixel ratio, the field is letterboxed in
    it (centred, 9:16, touching two sides), everything outside the field is black, and a
    finger's tap lands on the button under it."""
    name, width, height, ratio, (top, right, bottom, left), backing = case
    b = w.b
    emulate(b, width, height, ratio, (top, right, bottom, left))
    want_css = [left, top, width - left - right, height - top - bottom]
    end, got = time.time() + 15, None
    while time.time() < end:
        got = b.js(LAYOUT)
        if got["css"] == want_css and got["px"] == list(backing) and got["lb"].get("w") == backing[0] \
                and got["lb"].get("h") == backing[1]:
            break
        time.sleep(0.1)
    else:
        raise AssertionError("%s: the canvas is %s, expected CSS %s and %s pixels" % (name, got, want_css, backing))
    assert got["scale"] == 1 and got["scroll"] == [0, 0], "%s: the page zoomed or scrolled: %s" % (name, got)
    vx, vy, vw, vh = got["lb"]["view"]
    pw, ph = backing
    assert abs(vw * 1920 - vh * 1080) <= 1920, "%s: the field is not 9:16: %s" % (name, got["lb"])
    assert vw == pw or vh == ph, "%s: the field touches no two sides: %s" % (name, got["lb"])
    assert abs(2 * vx + vw - pw) <= 1 and abs(2 * vy + vh - ph) <= 1, "%s: off centre: %s" % (name, got["lb"])

    time.sleep(0.5)  # the art rasterised for the new size
    png = b.shot(width, height, 0.5, ratio)
    with open(os.path.join(out_dir, "phone %s.png" % name), "wb") as f:
        f.write(png)
    iw, ih, rows = png_pixels(png)
    per = got["css"][2] / float(pw) * iw / width  # picture pixels per backing pixel
    x0, y0 = (left + vx * got["css"][2] / pw) * iw / width, (top + vy * got["css"][3] / ph) * ih / height
    x1, y1 = x0 + vw * per, y0 + vh * per
    inside, outside, lit_out = set(), 0, 0
    lit_in = 0
    for y, row in enumerate(rows):
        for x, p in enumerate(row):
            if x0 + 2 <= x < x1 - 2 and y0 + 2 <= y < y1 - 2:
                inside.add(p)
                lit_in += max(p) > 24
            elif not (x0 - 2 <= x < x1 + 2 and y0 - 2 <= y < y1 + 2):
                outside += 1
                lit_out += max(p) > 24
    field = (x1 - x0 - 4) * (y1 - y0 - 4)
    assert len(inside) >= MIN_COLOURS and lit_in > 0.3 * field, "%s: the field is not drawn" % name
    assert lit_out <= 0.01 * max(outside, 1), "%s: %d lit pixels outside the field" % (name, lit_out)

    w.tap("Canvas/MainContent/btn_Setting")
    w.until("%s: the settings open" % name, lambda: b.js(LOCATE, "Canvas/panel_Setting/btn_ExitSetting"), 10)
    w.tap("Canvas/panel_Setting/btn_ExitSetting")
    w.until("%s: the menu again" % name, lambda: b.js(LOCATE, "Canvas/MainContent/btn_Start"), 10)
    print("%s: canvas %s at %s CSS, field %s" % (name, backing, want_css, got["lb"]["view"]))


def check_loading(w, out_dir):
    """On a slow network the loading bar fills within the phone's screen, then the game shows."""
    b = w.b
    emulate(b, 390, 844, 3, (47, 0, 34, 0))
    b.cdp("Network.enable")
    b.cdp("Network.setCacheDisabled", cacheDisabled=True)
    b.cdp("Network.emulateNetworkConditions", offline=False, latency=20, downloadThroughput=4000000,
          uploadThroughput=-1)
    bar = """const c = document.getElementById('loading'), f = document.querySelector('#bar div');
    if (!f || c.classList.contains('hidden')) return null;
    const r = document.getElementById('bar').getBoundingClientRect();
    return [parseFloat(f.style.width || '0') / 100, r.left, r.top, r.right, r.bottom,
            document.getElementById('status').textContent];"""
    try:
        b.go(w.base + "index.html?sw=0")
        seen, picture = [], False
        end = time.time() + 60
        while time.time() < end and not b.js("return window.henstormFirstFrameMs || 0"):
            got = b.js(bar)
            if got:
                seen.append(got)
                if 0.3 < got[0] < 0.9 and not picture:
                    with open(os.path.join(out_dir, "phone loading.png"), "wb") as f:
                        f.write(b.shot(390, 844, 3, 3))
                    picture = True
            time.sleep(0.1)
    finally:
        b.cdp("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
              uploadThroughput=-1)
        b.cdp("Network.setCacheDisabled", cacheDisabled=False)
    w.until("the first frame after the slow load", lambda: b.js("return window.henstormFirstFrameMs || 0"), 60)
    parts = [s[0] for s in seen]
    assert any(0.1 < p < 0.95 for p in parts), "the loading bar never showed progress: %s" % parts
    assert parts == sorted(parts), "the loading bar went back: %s" % parts
    for part, x0, y0, x1, y1, text in seen:
        assert 0 <= x0 and x1 <= 390 and 47 <= y0 and y1 <= 844 - 34, "the bar leaves the screen: %s" % seen[-1]
    assert any("MB" in s[5] for s in seen), "the loading line never named the download: %s" % seen[-1]
    print("loading: the bar went %s" % " ".join("%.0f%%" % (p * 100) for p in sorted(set(parts))[::4]))


def check_page_gestures(w):
    """A pinch, a swipe and a long press on the game neither zoom, scroll nor open a menu."""
    b = w.b
    # Two fingers apart and one up and down, over the logo (no button there).
    b.fingers([[(150 - 6 * i, 200) for i in range(12)], [(240 + 6 * i, 200) for i in range(12)]])
    b.fingers([[(195, 400 - 25 * i) for i in range(12)]])
    b.fingers([[(195, 120 + 25 * i) for i in range(12)]])
    time.sleep(0.3)
    got = b.js(LAYOUT)
    assert got["scale"] == 1 and got["scroll"] == [0, 0], "the page zoomed or scrolled: %s" % got
    assert w.scene() == "Main", "the gestures left the menu: %s" % w.scene()
    guarded = b.js("""const c = Module.canvas, e = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
    c.dispatchEvent(e);
    const page = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
    document.body.dispatchEvent(page);
    const s = getComputedStyle(c), h = getComputedStyle(document.documentElement);
    return [e.defaultPrevented, page.defaultPrevented, s.touchAction, s.userSelect || s.webkitUserSelect,
            s.webkitTapHighlightColor, h.overscrollBehaviorY];""")
    assert guarded == [True, True, "none", "none", "rgba(0, 0, 0, 0)", "none"], \
        "the page lets a long press, selection, tap highlight or pull-to-refresh through: %s" % guarded
    print("gestures: no zoom, scroll or menu")


# A browser without what the game needs: what is taken away before the page's scripts run, and
# a piece of the message the page shows instead of the game.
MISSING = [
    ("delete window.WebAssembly;", "no WebAssembly"),
    ("const get = HTMLCanvasElement.prototype.getContext;"
     "HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {"
     "  return /webgl/.test(kind) ? null : get.call(this, kind, ...rest); };", "WebGL is off or not supported"),
]


def check_missing(w):
    b = w.b
    for script, piece in MISSING:
        added = b.cdp("Page.addScriptToEvaluateOnNewDocument", source=script)["identifier"]
        try:
            b.go(w.base + "index.html?sw=0")
            time.sleep(1.0)
            got = b.js("""const s = document.getElementById('status'), r = s.getBoundingClientRect();
            return [s.textContent, s.offsetParent !== null, r.left >= 0 && r.right <= innerWidth,
                    !!(window.henstormMarks && henstormMarks.main), !!window.henstormFirstFrameMs];""")
        finally:
            b.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=added)
        assert piece in got[0] and got[1] and got[2], "no clear message for %s: %s" % (piece, got)
        assert not got[3] and not got[4], "the game started without %s: %s" % (piece, got)
        print("missing %s: %r" % (piece, got[0]))


def check_page_language(w):
    """The page's own messages follow the language the game chose, which it keeps for the page."""
    b = w.b
    game = w.pref("Language")
    kept = b.js("return localStorage.getItem('henstorm-language')")
    assert game in ("zh", "en") and kept == game, "the page was not told the game's language: %r, %r" % (game, kept)
    try:
        for code, words, lang in (("zh", "不支持 WebAssembly", "zh-CN"), ("en", "it has no WebAssembly", "en")):
            b.js("localStorage.setItem('henstorm-language', arguments[0])", code)
            added = b.cdp("Page.addScriptToEvaluateOnNewDocument", source=MISSING[0][0])["identifier"]
            try:
                b.go(w.base + "index.html?sw=0")
                time.sleep(1.0)
                got = b.js("return [document.getElementById('status').textContent, document.documentElement.lang,"
                           " document.getElementById('again').textContent];")
            finally:
                b.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=added)
            assert words in got[0] and got[1] == lang, "the page in %s: %r" % (code, got)
            assert got[2] == ("再玩一次" if code == "zh" else "Play again"), "the page in %s: %r" % (code, got)
            print("page in %s: %r" % (code, got[0]))
    finally:
        b.js("localStorage.setItem('henstorm-language', arguments[0])", kept)


# Stand-ins for the phone's vibration and screen wake lock, installed before the page's scripts
# run, that write down what the game asks of them.
DEVICE_SPY = """
window.henstormBuzz = []; window.henstormWake = [];
navigator.vibrate = pattern => { window.henstormBuzz.push(pattern); return true; };
Object.defineProperty(navigator, 'wakeLock', {configurable: true, value: {request: kind => {
    window.henstormWake.push(kind);
    const lock = new EventTarget();
    lock.release = () => { window.henstormWake.push('release'); return Promise.resolve(); };
    return Promise.resolve(lock);
}}});
"""


def check_device(w):
    """A level keeps the phone's screen awake, and the craft's buzz reaches the phone."""
    b = w.b
    added = b.cdp("Page.addScriptToEvaluateOnNewDocument", source=DEVICE_SPY)["identifier"]
    try:
        w.open("&scene=Level1&autoplay=1")
        w.until("Level1", lambda: w.scene() == "Level1")
        w.until("a screen wake lock asked for", lambda: b.js("return window.henstormWake.includes('screen')"))
        before = b.js("return window.henstormBuzz.length")
        b.js("Module._henstorm_vibrate()")
        buzz = b.js("return window.henstormBuzz.slice(arguments[0])", before)
    finally:
        b.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=added)
    assert buzz == [400], "the craft's buzz did not reach the phone's vibration: %s" % buzz
    print("device: wake lock in the level, vibration %s" % buzz)


# A phone's rule for sound, installed before the page's scripts run (the test's Chromium lets
# sound start without a gesture): every audio context starts suspended, and resume() works only
# while the page has a user gesture at hand, which a touch gives when it ends, not when it starts.
# Each call is written down with the event it came in and whether it was refused.
AUDIO_GATE = """
window.henstormResumes = [];
const Real = window.AudioContext || window.webkitAudioContext;
class Gated extends Real {
    constructor(...args) { super(...args); Real.prototype.suspend.call(this); }
    resume() {
        const ok = navigator.userActivation.isActive;
        window.henstormResumes.push((window.event ? window.event.type : 'no event') + (ok ? '' : ' refused'));
        return ok ? Real.prototype.resume.call(this) : Promise.resolve();
    }
}
window.AudioContext = Gated;
window.webkitAudioContext = Gated;
"""
AUDIO_STATE = "return Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : ''"


def check_first_touch_sound(w):
    """The first tap on a phone starts the sound: when its touch ends, as the browser allows."""
    b = w.b
    added = b.cdp("Page.addScriptToEvaluateOnNewDocument", source=AUDIO_GATE)["identifier"]
    try:
        emulate(b, 390, 844, 3, (0, 0, 0, 0))
        w.open("")
        w.until("the main menu", lambda: w.scene() == "Main")
        w.until("the sound waiting for a gesture", lambda: b.js(AUDIO_STATE) == "suspended", 10)
        # A finger down over the logo (no button there): no gesture yet.
        b.cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": 195, "y": 200, "id": 0}])
        time.sleep(0.3)
        assert b.js(AUDIO_STATE) == "suspended", "sound without a gesture: %s" % b.js("return henstormResumes")
        b.cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        w.until("the sound running once the first touch ended", lambda: b.js(AUDIO_STATE) == "running", 5)
        resumes = b.js("return henstormResumes")
    finally:
        b.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=added)
    print("first touch: sound on its end (%s)" % ", ".join(resumes))


# Where the game draws an object, in the page's CSS pixels; null when it is not shown.
OBJECT_AT = LOCATE.replace("henstorm_locate", "henstorm_object_at")
CRAFT = "GameManager/Player_ingame"


def check_two_fingers(w):
    """Through the page's touches: with one finger resting on the field, a second finger that
    grabs the craft moves it, and the resting one never does."""
    b = w.b
    emulate(b, 390, 844, 3, (0, 0, 0, 0))
    w.open("&scene=Level1")
    w.until("Level1 running", lambda: w.scene() == "Level1" and b.js(TIME_SCALE) > 0)
    cx, cy = w.until("the craft", lambda: b.js(OBJECT_AT, CRAFT), 10)
    rest = (60, 300)
    to = (cx - 90, cy - 120)
    b.fingers([[rest] * 12, [(cx + (to[0] - cx) * i / 10.0, cy + (to[1] - cy) * i / 10.0) for i in range(11)]])
    time.sleep(0.3)
    at = b.js(OBJECT_AT, CRAFT)
    assert abs(at[0] - to[0]) <= 3 and abs(at[1] - to[1]) <= 3, \
        "the craft is at %s, not under the finger that grabbed it at %s (resting finger at %s)" % (at, to, rest)
    print("two fingers: the craft followed the finger that grabbed it to %s" % [round(v) for v in at])


TURN_PROMPT = """const e = document.getElementById('turn');
return getComputedStyle(e).display !== 'none' ? e.textContent.replace(/\\s+/g, ' ').trim() : null;"""
TIME_SCALE = "return Module._henstorm_time_scale()"


def check_turned_phone(w, out_dir):
    """A phone turned sideways in a level: the level pauses on its pause panel under a prompt to
    turn it upright; upright again the prompt goes and the pause panel waits. A desktop window
    as wide is left alone."""
    b = w.b
    resume = "GameManager/Canvas/Pause/Box/Resume"
    emulate(b, 390, 844, 3, (0, 0, 0, 0))
    w.open("&scene=Level1")
    w.until("Level1 running", lambda: w.scene() == "Level1" and b.js(TIME_SCALE) > 0)
    assert b.js(TURN_PROMPT) is None, "the prompt shows on an upright phone"
    emulate(b, 844, 390, 3, (0, 0, 0, 0))
    text = w.until("the turn prompt", lambda: b.js(TURN_PROMPT), 5)
    # In the player's language: the page follows the game's choice.
    want = "请竖屏游玩" if w.pref("Language") == "zh" else "Turn your phone upright"
    assert want in text, "the prompt says %r" % text
    w.until("the level paused", lambda: b.js(TIME_SCALE) == 0, 5)
    assert b.js(LOCATE, resume), "the level paused without its pause panel"
    png = b.shot(844, 390, 1, 3)
    with open(os.path.join(out_dir, "phone turned in a level.png"), "wb") as f:
        f.write(png)
    emulate(b, 390, 844, 3, (0, 0, 0, 0))
    w.until("the prompt gone upright", lambda: b.js(TURN_PROMPT) is None, 5)
    time.sleep(0.5)
    assert b.js(TIME_SCALE) == 0, "the level went on by itself once upright"
    w.tap(resume)
    w.until("the level playing again", lambda: b.js(TIME_SCALE) > 0, 5)
    # A desktop window as wide, no touch: no prompt, no pause.
    b.cdp("Emulation.setTouchEmulationEnabled", enabled=False)
    b.cdp("Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=1, mobile=False)
    time.sleep(1)
    assert b.js(TURN_PROMPT) is None and b.js(TIME_SCALE) > 0, "a wide desktop window got the prompt"
    print("turned phone: %r over the paused level; upright, the pause panel waits" % text)

def name_row_at(b):
    """The middle of the boards card's name row on the page (it sits at 1110 of the field's
    1920 reference units with the game's four boards listed)."""
    g = b.js(LAYOUT)
    left, top, width = g["css"][0], g["css"][1], g["css"][2]
    vx, vy, vw, vh = g["lb"]["view"]
    k = width / g["px"][0]
    return left + (vx + 540 * vw / 1080) * k, top + (vy + 1110 * vh / 1920) * k


def check_name_typed(w):
    """With a mouse and keys, a click on the name row types into it as on the desktop: keys and
    Backspace edit, Enter keeps, Escape cancels; no prompt opens."""
    b = w.b
    w.open("")
    w.until("the main menu", lambda: w.scene() == "Main")
    w.tap("Canvas/MainContent/btn_LeaderBoard", "mouse")
    time.sleep(1.0)
    for keys, kept in (("Ann\ue003y\ue007", "Any"), ("Bob\ue00c", "Any")):
        b.pointer("mouse", *name_row_at(b))
        time.sleep(0.3)
        assert alert_text(b) is None, "a prompt opened on a page with a mouse"
        for k in keys:
            b.key(k)
        time.sleep(0.3)
        got = w.pref("ScoreName")
        assert got == kept, "typed %r: the name is %r, not %r" % (keys, got, kept)
    print("name typed: Backspace, Enter keeps, Escape cancels")


def alert_text(b):
    try:
        return b.s("GET", "/alert/text")
    except RuntimeError:
        return None


def check_name_prompt(w, out_dir):
    """On a touch-only phone a tap on the boards card's name row opens the page's own prompt,
    holding the current name: what the player answers is kept (trimmed), one the server's rules
    refuse keeps the old name and says why on the card, and a cancelled prompt changes nothing."""
    b = w.b
    emulate(b, 390, 844, 3, (0, 0, 0, 0))
    w.open("")
    w.until("the main menu", lambda: w.scene() == "Main")
    w.tap("Canvas/MainContent/btn_LeaderBoard")
    time.sleep(1.0)

    def tap_row():
        b.fingers([[name_row_at(b)]])

    cases = [("  小鸡🐔 ", "", "小鸡🐔"), ("x" * 25, "小鸡🐔", "小鸡🐔"), (None, "小鸡🐔", "小鸡🐔")]
    for answer, shown, kept in cases:
        tap_row()
        title = w.until("the page's prompt", lambda: alert_text(b), 10)
        assert "24" in title, "the prompt does not say how long a name may be: %r" % title
        if answer is None:
            b.s("POST", "/alert/dismiss", {})
        else:
            b.s("POST", "/alert/text", {"text": answer})
            b.s("POST", "/alert/accept", {})
        time.sleep(0.5)
        got = w.pref("ScoreName")
        assert got == kept, "answered %r: the name is %r, not %r" % (answer, got, kept)
    with open(os.path.join(out_dir, "name-refused.png"), "wb") as f:
        f.write(b.screenshot())
    print("name prompt: kept a trimmed answer, a refused one and a cancel left it")


def phone(b, base, out_dir):
    w = Walk(b, base)
    check_loading(w, out_dir)
    w.until("the main menu on the phone", lambda: w.scene() == "Main")
    w.until("the menu's buttons", lambda: b.js(LOCATE, "Canvas/MainContent/btn_Start"))
    check_page_gestures(w)
    for case in PHONES:
        check_layout(w, case, out_dir)
    check_device(w)
    check_first_touch_sound(w)
    check_two_fingers(w)
    check_turned_phone(w, out_dir)
    check_page_language(w)
    check_missing(w)
    check_name_prompt(w, out_dir)
    print("phone passed")


# Counts WebGL's draw calls and texture uploads (calls and bytes) of each animation frame: the
# counts since the last frame are pushed as one frame's before each frame's callbacks run.
GL_COUNTER = """
(() => {
  const now = {draws: 0, uploads: 0, bytes: 0};
  const frames = window.henstormGlFrames = [];
  const count = (proto) => {
    for (const name of ['drawArrays', 'drawElements']) {
      const f = proto[name];
      proto[name] = function (...a) { now.draws++; return f.apply(this, a); };
    }
    for (const name of ['texImage2D', 'texSubImage2D']) {
      const f = proto[name];
      proto[name] = function (...a) {
        now.uploads++;
        const pixels = a[a.length - 1];
        if (pixels && pixels.byteLength !== undefined) now.bytes += pixels.byteLength;
        else if (pixels && pixels.width) now.bytes += pixels.width * pixels.height * 4;
        return f.apply(this, a);
      };
    }
  };
  count(WebGLRenderingContext.prototype);
  if (window.WebGL2RenderingContext) count(WebGL2RenderingContext.prototype);
  const raf = window.requestAnimationFrame.bind(window);
  let pending = false;
  window.requestAnimationFrame = (cb) => {
    if (!pending) {
      pending = true;
      raf(() => { pending = false; frames.push([now.draws, now.uploads, now.bytes]);
                  now.draws = now.uploads = now.bytes = 0; });
    }
    return raf(cb);
  };
})();
"""


def gl_summary(frames):
    """Median and worst draw calls and uploads a frame over the frames that drew anything, and
    the bytes uploaded a frame on average."""
    drawn = [f for f in frames if f[0] > 0]
    if not drawn:
        return "no frame drew"

    def spread(i):
        v = sorted(f[i] for f in drawn)
        return "%d / %d" % (v[len(v) // 2], v[-1])
    return "over %d frames, draw calls median / worst %s; uploads %s; bytes uploaded %s (%.0f a frame)" % (
        len(drawn), spread(0), spread(1), spread(2), sum(f[2] for f in drawn) / len(drawn))


def measure(b, base, seconds=30):
    """Level4 played by the bot: the work per frame, the frame interval and WebGL's calls a
    frame, first in the default window (one backing pixel a CSS pixel), then on a 3x phone,
    where the page caps the backing store at 2x."""
    w = Walk(b, base)
    added = b.cdp("Page.addScriptToEvaluateOnNewDocument", source=GL_COUNTER)["identifier"]
    try:
        for label, size, ratio in (("window at 1x", (540, 960), 1),
                                   ("390x844 phone at 3x, capped at 2x", (390, 844), 3)):
            emulate(b, size[0], size[1], ratio, (0, 0, 0, 0))
            try:
                wall, first = w.open("&scene=Level4&autoplay=1")
                w.until("Level4", lambda: w.scene() == "Level4")
                backing = b.js("return [Module.canvas.width, Module.canvas.height]")
                b.js("henstormGlFrames.length = 0")
                time.sleep(seconds)
                stats = json.loads(b.js("return UTF8ToString(Module._henstorm_stats())"))
                gl = b.js("return henstormGlFrames.splice(0)")
            finally:
                b.cdp("Emulation.clearDeviceMetricsOverride")
            print("%s, canvas %dx%d: first frame %.0f ms; Level4 for %d s: %s" % (
                label, backing[0], backing[1], first, seconds, json.dumps(stats)))
            print("  WebGL %s" % gl_summary(gl))
    finally:
        b.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=added)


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
        sys.dont_write_bytecode = True  # no cache folder in the source tree
        import page_load
        parts = [a.split("=", 1)[1].split(",") if "=" in a else ["frames", "load", "freezes"]
                 for a in sys.argv if a.startswith("--measure")]
        if parts:
            if "frames" in parts[0]:
                measure(browser, base)
            page_load.measure(browser, base, profile, site, parts[0])
        elif "--load" in sys.argv:
            page_load.check(browser, base, profile, site)
        else:
            shots = os.environ.get("HENSTORM_WEB_SHOTS", profile)
            if "--phone" not in sys.argv:
                walk(browser, base, shots)
                check_name_typed(Walk(browser, base))
            phone(browser, base, shots)
            page_load.check(browser, base, profile, site)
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
