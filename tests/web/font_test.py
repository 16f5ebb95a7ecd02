#!/usr/bin/env python3
"""The browser's cut-down font holds every character the game can show.

    font_test.py HENSTORM_SIM [FONT]

Makes the page's font with scripts/web-font.py from FONT (default: the CJK font the browser
build uses) and checks its characters against (1) every text in content and code, as the
script gathers them, which also catches a character the full font itself lacks; (2) the
texts the game really shows, read from the headless driver in every scene after it has run
a few seconds (counters, formats and labels made at run time). Then it checks that the
check can fail: a font without one of the game's characters is reported, with where that
character is used. Exit 77 (skipped) without python3-fonttools or the font.
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def load_web_font():
    import importlib.util
    sys.dont_write_bytecode = True  # no cache folder in the source tree
    spec = importlib.util.spec_from_file_location("web_font", os.path.join(ROOT, "scripts", "web-font.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def shown_texts(sim):
    """(scene, text) of every label shown in every scene a few seconds after it opens."""
    scenes = sorted(f[:-5] for f in os.listdir(os.path.join(ROOT, "content", "scenes")) if f.endswith(".json"))
    found = []
    for scene in scenes:
        out = subprocess.run([sim, "-e", "load %s; wait 4; dump" % scene], capture_output=True, text=True,
                             timeout=120)
        assert out.returncode == 0, "%s: the driver failed: %s" % (scene, out.stderr[-400:])
        dump = json.loads([line for line in out.stdout.splitlines() if line.startswith("{")][-1])
        labels = dump.get("labels") or dump.get("label_texts") or {}
        values = labels.values() if isinstance(labels, dict) else labels
        texts = [v if isinstance(v, str) else json.dumps(v, ensure_ascii=False) for v in values]
        assert texts or scene in ("Empty",), "%s: the driver saw no label" % scene
        found += [("scene " + scene, t) for t in texts]
    return found


def missing(cmap, texts):
    """{character: [every place it is used]} for characters the font lacks."""
    lack = {}
    for where, text in texts:
        for c in text:
            if c >= " " and c != "\x7f" and ord(c) not in cmap:
                places = lack.setdefault(c, [])
                if where not in places:
                    places.append(where)
    return lack


def report(lack):
    return "; ".join("%r (U+%04X) in %s" % (c, ord(c), ", ".join(p[:3]) + (" and %d more" % (len(p) - 3) if len(p) > 3 else ""))
                     for c, p in sorted(lack.items()))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    sim = sys.argv[1]
    font = sys.argv[2] if len(sys.argv) > 2 else FONT
    try:
        from fontTools.ttLib import TTFont
    except ImportError:
        # Debian's fontTools is for Debian's python3, which may not be the first on the path.
        if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and \
                os.path.exists("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        print("skipped: no fontTools (apt-get install python3-fonttools)")
        return 77
    if not os.path.isfile(font):
        print("skipped: no font at %s (apt-get install fonts-wqy-microhei)" % font)
        return 77
    web_font = load_web_font()
    with tempfile.TemporaryDirectory(prefix="henstorm-font-") as tmp:
        out = os.path.join(tmp, "game.ttf")
        web_font.subset(font, out, web_font.characters())
        cmap = set(TTFont(out).getBestCmap())
        gathered = web_font.texts()
        shown = shown_texts(sim)
        print("font: %d characters; %d texts in content and code, %d shown in the scenes" %
              (len(cmap), len(gathered), len(shown)))
        lack = missing(cmap, gathered + shown)
        assert not lack, "the page's font lacks: " + report(lack)
        # A Chinese character the menu shows, taken out of the font: the check names it.
        used = next(c for where, t in shown if where == "scene Main" for c in t if ord(c) > 0x2E80)
        cut = os.path.join(tmp, "cut.ttf")
        web_font.subset(font, cut, web_font.characters().replace(used, ""))
        lack = missing(set(TTFont(cut).getBestCmap()), gathered + shown)
        assert set(lack) == {used} and "scene Main" in lack[used], \
            "a font without %r was not reported as such: %s" % (used, report(lack))
        print("font: a font without %r is reported: %s" % (used, report(lack)))
    print("font passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
