"""The page as a phone loads it: what it downloads, offline play from the first visit, a new
build taking over, and (measured, printed) first frames on emulated mobile networks and the
longest freeze of a scene change at 4x CPU throttling. browser_test.py runs these."""
import json
import os
import shutil
import subprocess
import time

import browser_test as bt

# Everything the page downloads on a first visit, as sent (compressed), headers included.
MAX_DOWNLOAD = 1500000

# Chromium's network emulation: (name, latency ms, download bytes per second).
NETWORKS = [("4G", 60, 9000000 // 8), ("slow 4G", 150, 1600000 // 8)]

# The worker keeps the files under a cache named after the build; the page knows that name.
KEPT = """const done = arguments[arguments.length - 1];
navigator.serviceWorker.ready
  .then(() => caches.open('henstorm-' + window.henstormBuild))
  .then((cache) => cache.keys())
  .then((keys) => done({kept: keys.map((r) => new URL(r.url).pathname), controlled: !!navigator.serviceWorker.controller,
                        caches: null}))
  .catch((e) => done({error: String(e)}));"""
CACHES = """const done = arguments[arguments.length - 1];
caches.keys().then((names) => done(names.filter((n) => n.startsWith('henstorm-')))).catch((e) => done([String(e)]));"""
DOWNLOADED = """const all = [performance.getEntriesByType('navigation')[0]].concat(performance.getEntriesByType('resource'));
return all.map((e) => [new URL(e.name).pathname.split('/').pop() || '/', e.transferSize, e.encodedBodySize,
                       e.decodedBodySize]);"""
FIRST_FRAME = "return window.henstormFirstFrameMs || 0"
# Where a start's time went: each download's end and the page's marks, in ms from navigation.
STAGES = """const out = {};
for (const e of performance.getEntriesByType('resource')) {
  const m = /henstorm\.[0-9a-f]+\.(js|wasm|data)$/.exec(e.name);
  if (m) out[m[1] + ' downloaded'] = e.responseEnd;
}
out['page downloaded'] = performance.getEntriesByType('navigation')[0].responseEnd;
return Object.assign(out, window.henstormMarks || {});"""


def serve(site):
    port = bt.free_port()
    server = subprocess.Popen([os.path.join(bt.ROOT, "scripts", "serve-web.sh"), "--bind", "127.0.0.1", "--port",
                               str(port), "--dir", site], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bt.wait_port(port, 30)
    return server, "http://127.0.0.1:%d/" % port


def stop(server):
    server.terminate()
    server.wait(10)


def js_async(b, script, limit=60):
    b.s("POST", "/timeouts", {"script": limit * 1000})
    return b.s("POST", "/execute/async", {"script": script, "args": []})


def fresh_browser(profile, name):
    folder = os.path.join(profile, name)
    os.makedirs(folder, exist_ok=True)
    return bt.Browser(folder)


def first_frame(w, url, limit=90):
    w.b.js("window.henstormFirstFrameMs = 0")
    w.b.go(url)
    return w.until("the first frame of %s" % url, lambda: w.b.js(FIRST_FRAME), limit)


def check_download(b, base):
    """A first visit downloads at most MAX_DOWNLOAD bytes, the big files compressed."""
    w = bt.Walk(b, base)
    b.cdp("Network.enable")
    b.cdp("Network.setCacheDisabled", cacheDisabled=True)
    try:
        first_frame(w, base + "index.html?sw=0")
        got = b.js(DOWNLOADED)
    finally:
        b.cdp("Network.setCacheDisabled", cacheDisabled=False)
    total = sum(g[1] for g in got)
    for name, sent, body, decoded in got:
        print("download: %-34s %8d bytes sent, %8d as stored" % (name, sent, decoded))
    print("download: %d bytes in all" % total)
    big = [g for g in got if g[0].endswith((".wasm", ".data", ".js"))]
    assert len(big) == 3, "the page did not load its three big files: %s" % got
    for name, sent, body, decoded in big:
        assert body < decoded * 0.8, "%s was sent uncompressed: %d of %d bytes" % (name, body, decoded)
    assert total <= MAX_DOWNLOAD, "the first visit downloads %d bytes, more than %d" % (total, MAX_DOWNLOAD)


def check_offline(profile, site):
    """Visited once, the game opens and plays with the server gone: the page's own address,
    a level's address, from the service worker's copy."""
    server, base = serve(site)
    b = fresh_browser(profile, "offline")
    try:
        w = bt.Walk(b, base)
        first_frame(w, base + "index.html")
        got = js_async(b, KEPT)
        assert "error" not in got, "the service worker did not install: %s" % got
        stop(server)
        server = None
        for name in ("henstorm.js", "henstorm.wasm", "henstorm.data"):
            stem, ext = os.path.splitext(name)
            assert any(k.startswith("/" + stem + ".") and k.endswith(ext) for k in got["kept"]), \
                "%s is not kept for offline play: %s" % (name, got["kept"])
        ms = first_frame(w, base + "index.html")
        w.until("the main menu offline", lambda: w.scene() == "Main")
        print("offline: the menu's first frame %.0f ms after navigation" % ms)
        first_frame(w, base + "index.html?scene=Level1&autoplay=1")
        w.until("Level1 offline", lambda: w.scene() == "Level1")
        start = b.js(bt.CLOCK)["time"]
        w.until("Level1 playing offline", lambda: b.js(bt.CLOCK)["time"] > start + 3, 30)
        print("offline: Level1 plays (%d files kept)" % len(got["kept"]))
    finally:
        b.close()
        if server:
            stop(server)


def check_update(profile, site):
    """A new build on the server: the next visit still opens the kept one at once, its
    worker installs the new one and removes the old copy, and the visit after runs the new."""
    copy = os.path.join(profile, "site-copy")
    shutil.copytree(site, copy)
    server, base = serve(copy)
    b = fresh_browser(profile, "update")
    try:
        w = bt.Walk(b, base)
        first_frame(w, base + "index.html")
        js_async(b, KEPT)
        old = b.js("return window.henstormBuild")
        new = "0123456789abcdef"
        for name in ("index.html", "service-worker.js"):
            path = os.path.join(copy, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            assert old in text, "%s does not name its build %s" % (name, old)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace(old, new))
            for suffix in (".gz", ".br"):
                if os.path.exists(path + suffix):
                    os.remove(path + suffix)
        first_frame(w, base + "index.html")
        assert b.js("return window.henstormBuild") == old, "the kept build did not open at once"
        w.until("the new build's copy replacing the old",
                lambda: js_async(b, CACHES) == ["henstorm-" + new], 60)
        first_frame(w, base + "index.html")
        assert b.js("return window.henstormBuild") == new, "the visit after the update is not the new build"
        w.until("the new build's menu", lambda: w.scene() == "Main")
        print("update: build %s replaced %s, one copy kept" % (new, old))
    finally:
        b.close()
        stop(server)


def measure_load(profile, site):
    """First frames from a fresh profile on emulated networks, then the warm start from the
    service worker's copy on the same networks and on one that answers after 25 s."""
    server, base = serve(site)
    figures, stages = {}, {}
    try:
        for name, latency, rate in NETWORKS:
            b = fresh_browser(profile, "load " + name)
            try:
                w = bt.Walk(b, base)
                b.cdp("Network.enable")
                b.cdp("Network.emulateNetworkConditions", offline=False, latency=latency,
                      downloadThroughput=rate, uploadThroughput=rate // 4)
                figures[name + ", fresh"] = first_frame(w, base + "index.html")
                stages[name + ", fresh"] = b.js(STAGES)
                js_async(b, KEPT)
                figures[name + ", warm"] = first_frame(w, base + "index.html")
                stages[name + ", warm"] = b.js(STAGES)
                if name == "4G":
                    b.cdp("Network.emulateNetworkConditions", offline=False, latency=25000,
                          downloadThroughput=rate, uploadThroughput=rate // 4)
                    figures["answers after 25 s, warm"] = first_frame(w, base + "index.html")
            finally:
                b.close()
    finally:
        stop(server)
    for k, v in figures.items():
        print("first frame, %s: %.0f ms" % (k, v))
        if k in stages:
            print("    " + ", ".join("%s %.0f" % kv for kv in sorted(stages[k].items(), key=lambda kv: kv[1])))
    return figures


# The longest wait between two animation frames, from the moment the page was asked.
GAPS = """window.henstormGaps = {last: performance.now(), worst: 0};
(function tick(t) {
  const g = window.henstormGaps;
  g.worst = Math.max(g.worst, t - g.last); g.last = t;
  requestAnimationFrame(tick);
})(performance.now());"""


def timed_changes(b, w, steps, rate, settle):
    """The longest frame of each of `steps` (name, button, the scene it leads to) at `rate` x
    CPU throttling. While the frames are timed the page is asked only for the scene's name:
    finding a button (5,000 hit tests) would itself hold up a frame for seconds at this rate,
    so each button is found before the timing starts. A step named None is taken untimed."""
    figures = {}
    b.cdp("Emulation.setCPUThrottlingRate", rate=rate)
    try:
        for name, tap, scene in steps:
            at = w.until("button %s" % tap, lambda: b.js(bt.LOCATE, tap), 90)
            time.sleep(1.0)
            b.js(GAPS)
            b.pointer("touch", at[0], at[1])
            w.until(scene, lambda: w.scene() == scene, 90)
            time.sleep(settle)  # the new scene's loading and first frames
            if name:
                figures[name] = b.js("return window.henstormGaps.worst")
    finally:
        b.cdp("Emulation.setCPUThrottlingRate", rate=1)
    return figures


def measure_freezes(b, base, rate=4, settle=4.0, menu_wait=0.0):
    """The longest frame of each scene change on the way into a level at `rate` x CPU
    throttling: the loading screen should keep drawing while the next scene is prepared. Then
    into the endless level (the largest, Level40) from the menu: its first press opens the mode
    (the page's stand-in advert rewards at once), the second starts it."""
    w = bt.Walk(b, base)
    w.open("")
    w.until("the main menu", lambda: w.scene() == "Main")
    time.sleep(menu_wait)
    figures = timed_changes(b, w, (
        ("menu -> map", "Canvas/MainContent/btn_Start", "Map_Level"),
        ("map -> shop", "Canvas/Scroll/Path/Levels/Level1", "Map_Level"),
        ("shop -> level", "Canvas/panelStart/UI/Start", "Level1")), rate, settle)
    w.open("")
    w.until("the main menu", lambda: w.scene() == "Main")
    endless = (("menu -> endless (Level40)", "Canvas/MainContent/btn_StartEndLess", "Level40"),)
    if w.pref("WatchAds") != "1":  # not opened by an earlier visit
        endless = ((None, "Canvas/MainContent/btn_StartEndLess", "Main"),) + endless
    try:
        figures.update(timed_changes(b, w, endless, rate, settle))
    except AssertionError as e:
        print("the scene change into Level40 was not measured: %s" % e)
    for k, v in figures.items():
        print("longest frame at %dx CPU throttling, %s%s: %.0f ms"
              % (rate, k, ", the sounds rendered first" if menu_wait else "", v))
    return figures


def check(b, base, profile, site):
    check_download(b, base)
    check_offline(profile, site)
    check_update(profile, site)
    print("page load passed")


def measure(b, base, profile, site, parts=("load", "freezes")):
    figures = {}
    if "load" in parts:
        figures["load"] = measure_load(profile, site)
    if "freezes" in parts:
        figures["freezes"] = measure_freezes(b, base)
        # Again once the sounds are rendered (12 s on the menu): a frame then holds no slice of them.
        figures["freezes, sounds rendered"] = measure_freezes(b, base, menu_wait=12.0)
    print(json.dumps(figures))
