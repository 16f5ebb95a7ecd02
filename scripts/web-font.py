#!/usr/bin/env python3
"""The browser build's font: the given font cut down to the characters the game can show.

    web-font.py FONT OUT [--index N]      writes the cut-down TrueType font to OUT
    web-font.py --chars                    prints the characters, one line, and where they come from

The characters are gathered, not listed: every string in every file under content/ (JSON
string values; any other text file whole), every string literal in the C++ under src/ and
app/ (labels, notices and formats made in code), and the sets any text may need whatever it
says (see EXTRA). A new text anywhere in content or code is picked up by the next build.
Needs Debian's python3-fonttools.
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Beyond the game's own texts: printable ASCII (digits, counters, formats, names), Latin-1's
# letters and signs and the common typographic punctuation, for texts that arrive from
# outside (a promotion list's game names, a player's name on a board). Chinese outside the
# game's own texts is not covered: that would be most of the full font's size.
EXTRA = [(0x20, 0x7E), (0xA0, 0xFF), (0x2010, 0x2027), (0x2030, 0x203A), (0x20AC, 0x20AC), (0x2122, 0x2122),
         (0x3000, 0x3011), (0xFF01, 0xFF5E), (0xFFFD, 0xFFFD)]


def json_strings(value, out):
    if isinstance(value, str):
        out.append(value)
    elif isinstance(value, dict):
        for item in value.values():
            json_strings(item, out)
    elif isinstance(value, list):
        for item in value:
            json_strings(item, out)


def cpp_literals(text):
    """String and character literals of C++ source, comments skipped."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            i = text.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) or \
                text.startswith('u8R"', i):
            start = text.index('"', i) + 1
            delim = text[start:text.index("(", start)]
            end = text.find(")" + delim + '"', start)
            end = n if end < 0 else end
            out.append(text[start + len(delim) + 1:end])
            i = end + len(delim) + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i + 1:j])
            i = j + 1
        else:
            i += 1
    return out


def texts(root=ROOT):
    """(source, text) for every text the game can show, from content and code."""
    found = []
    content = os.path.join(root, "content")
    for folder, _, files in sorted(os.walk(content)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            try:
                with open(path, encoding="utf-8") as f:
                    body = f.read()
            except (UnicodeDecodeError, OSError):
                continue  # not text (a picture, a sound)
            if name.endswith(".svg"):
                continue  # art: its text is drawn by the picture itself, not with the font
            if name.endswith(".json"):
                strings = []
                json_strings(json.loads(body), strings)
                found += [(rel, s) for s in strings]
            else:
                found.append((rel, body))
    for top in ("src", "app"):
        for folder, _, files in sorted(os.walk(os.path.join(root, top))):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8") as f:
                        found += [(os.path.relpath(path, root), s) for s in cpp_literals(f.read())]
    return found


def characters(root=ROOT):
    chars = {chr(c) for lo, hi in EXTRA for c in range(lo, hi + 1)}
    for _, text in texts(root):
        chars.update(c for c in text if c >= " " and c != "\x7f")
    return "".join(sorted(chars))


def subset(font, out, chars, index=0):
    from fontTools import subset as ft_subset
    from fontTools.ttLib import TTFont

    options = ft_subset.Options()
    options.font_number = index
    options.layout_features = []  # the game lays text out with freetype alone: no shaping tables
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6]
    options.notdef_outline = True  # a character from outside shows as a box, not as nothing
    options.glyph_names = False
    options.drop_tables += ["FFTM"]  # a font editor's timestamps
    options.hinting = False        # freetype's own hinter draws the small sizes
    f = TTFont(font, fontNumber=index, lazy=True, recalcTimestamp=False)
    sub = ft_subset.Subsetter(options)
    sub.populate(text=chars)
    sub.subset(f)
    f.save(out)
    return f


def main():
    args = sys.argv[1:]
    if args[:1] == ["--chars"]:
        print(characters())
        return 0
    index = 0
    if "--index" in args:
        k = args.index("--index")
        index = int(args[k + 1])
        del args[k:k + 2]
    if len(args) != 2:
        print(__doc__)
        return 2
    font, out = args
    chars = characters()
    subset(font, out + ".part", chars, index)
    # Left as it was when nothing changed, so the build does not pack the content again.
    if os.path.isfile(out) and open(out, "rb").read() == open(out + ".part", "rb").read():
        os.remove(out + ".part")
    else:
        os.replace(out + ".part", out)
    print("web-font: %d characters, %d KiB (from %d KiB)" % (len(chars), os.path.getsize(out) // 1024,
                                                             os.path.getsize(font) // 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
