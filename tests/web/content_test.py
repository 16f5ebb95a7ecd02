#!/usr/bin/env python3
"""The browser's copy of the content (scripts/web-content.py) reads as the content does: every
shipped JSON file gives the same value, every shipped SVG the same elements and attributes,
and the tricky cases of the minifiers keep their meaning.

    content_test.py
"""
import importlib.util
import json
import os
import re
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CONTENT = os.path.join(ROOT, "content")

spec = importlib.util.spec_from_file_location("web_content", os.path.join(ROOT, "scripts", "web-content.py"))
web_content = importlib.util.module_from_spec(spec)
sys.dont_write_bytecode = True
spec.loader.exec_module(web_content)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def pairs(text):
    """JSON as nested lists of pairs: key order and repeated keys count too."""
    return json.loads(text, object_pairs_hook=lambda kv: ["{}"] + [list(p) for p in kv])


def squeeze(value):
    return re.sub(r"\s+", " ", value or "").strip()


def tree(text):
    """An SVG as (tag, attributes with white space runs cut, text, children)."""
    def walk(e):
        return (e.tag, sorted((k, squeeze(v)) for k, v in e.attrib.items()), squeeze(e.text),
                [walk(c) for c in e], squeeze(e.tail))
    return walk(ET.fromstring(text))


# (what, JSON text, the minified text)
JSON_CASES = [
    ("white space between tokens goes", '{ "a" : [ 1 , 2.50 ,\n\t-3e2 ] ,\r\n "b":true }',
     '{"a":[1,2.50,-3e2],"b":true}'),
    ("white space in strings stays", '{"t": "  two  spaces\\t "}', '{"t":"  two  spaces\\t "}'),
    ("an escaped quote does not end the string", '["say \\"hi\\" ", 1]', '["say \\"hi\\" ",1]'),
    ("spaces after an escaped quote stay", '{"t": "x\\"  y"}', '{"t":"x\\"  y"}'),
    ("a backslash before the closing quote", '["dir\\\\", "x y"]', '["dir\\\\","x y"]'),
    ("text outside ASCII stays as written", '{"名": "开始 游戏", "e": "\\u00e9"}', '{"名":"开始 游戏","e":"\\u00e9"}'),
    ("repeated keys are all kept", '{"k": 1, "k": 2}', '{"k":1,"k":2}'),
]

# (what, SVG text, a part the minified text must hold, or None)
SVG_CASES = [
    ("comments and white space between tags go",
     '<svg xmlns="http://www.w3.org/2000/svg">\n  <!-- a note -->\n  <g>\n    <rect width="2" height="3"/>\n  </g>\n</svg>\n',
     '<svg xmlns="http://www.w3.org/2000/svg"><g><rect width="2" height="3"/></g></svg>'),
    ("path data keeps one space where it had many",
     '<svg xmlns="http://www.w3.org/2000/svg"><path d="M 0 0\n      L 10   10 Z"/></svg>',
     '<path d="M 0 0 L 10 10 Z"/>'),
    ("a file with text content keeps its white space",
     '<svg xmlns="http://www.w3.org/2000/svg"><text x="1">  two  words </text></svg>',
     '<text x="1">  two  words </text>'),
]


def test_cases():
    for what, text, want in JSON_CASES:
        try:
            got = web_content.minify_json(text)
        except ValueError as e:
            check(False, "json, %s: refused (%s)" % (what, e))
            continue
        check(got == want, "json, %s: %r, not %r" % (what, got, want))
        check(pairs(got) == pairs(text), "json, %s: reads differently" % what)
    try:
        web_content.minify_json('{"open": "never closed}')
        check(False, "json: an unterminated string was not refused")
    except ValueError:
        pass
    for what, text, want in SVG_CASES:
        got = web_content.minify_svg(text)
        check(want in got, "svg, %s: %r lacks %r" % (what, got, want))
        try:
            check(tree(got) == tree(text), "svg, %s: reads differently" % what)
        except ET.ParseError as e:
            check(False, "svg, %s: no longer XML (%s)" % (what, e))


def test_shipped_content():
    """Every shipped file read from the copy gives what the file itself gives, and the copy is
    smaller; an unchanged copy is left alone, and a removed file goes."""
    out = tempfile.mkdtemp(prefix="henstorm-web-content-")
    try:
        argv = sys.argv
        sys.argv = ["web-content.py", CONTENT, out]
        try:
            check(web_content.main() == 0, "web-content.py failed")
        finally:
            sys.argv = argv
        count = before = after = 0
        for folder, _, files in os.walk(CONTENT):
            for name in files:
                src = os.path.join(folder, name)
                copy = os.path.join(out, os.path.relpath(src, CONTENT))
                with open(src, encoding="utf-8") as f:
                    original = f.read()
                with open(copy, encoding="utf-8") as f:
                    small = f.read()
                count += 1
                before += len(original)
                after += len(small)
                if name.endswith(".json"):
                    check(pairs(small) == pairs(original), "%s reads differently in the copy" % src)
                elif name.endswith(".svg"):
                    check(tree(small) == tree(original), "%s reads differently in the copy" % src)
                else:
                    check(small == original, "%s changed in the copy" % src)
        check(count > 100, "only %d content files were compared" % count)
        check(after < before * 0.9, "the copy is %d bytes of %d: hardly smaller" % (after, before))
        # A second run writes nothing; a file that left the content leaves the copy.
        some = os.path.join(out, "scenes", "Main.json")
        stamp = os.stat(some).st_mtime_ns
        stray = os.path.join(out, "scenes", "Gone.json")
        with open(stray, "w") as f:
            f.write("{}")
        sys.argv = ["web-content.py", CONTENT, out]
        try:
            web_content.main()
        finally:
            sys.argv = argv
        check(os.stat(some).st_mtime_ns == stamp, "an unchanged file was written again")
        check(not os.path.exists(stray), "a file gone from the content stayed in the copy")
        print("content: %d files, %d bytes in the copy of %d" % (count, after, before))
    finally:
        shutil.rmtree(out, ignore_errors=True)


def main():
    test_cases()
    test_shipped_content()
    for f in failures:
        print("FAIL: " + f)
    print("content test passed" if not failures else "content test failed: %d fault(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
