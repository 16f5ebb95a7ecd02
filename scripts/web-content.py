#!/usr/bin/env python3
"""Copies the content folder for the browser's data file, smaller: JSON without the spaces
and line breaks between its tokens, SVG without comments and with each run of white space
between and inside its tags cut to what XML needs. Nothing the game reads changes: every
string, number and attribute value keeps its text (SVG attribute values only lose repeated
spaces, which SVG's own lists and path data ignore).

    web-content.py SRC_DIR OUT_DIR

A file is written only when its copy differs, so an unchanged content folder leaves the copy
(and its times) alone; files gone from SRC_DIR go from OUT_DIR too. Prints the sizes.
"""
import os
import re
import sys


def minify_json(text):
    """The text with white space outside strings removed; fails on an unterminated string."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            if j >= n:
                raise ValueError("unterminated string")
            out.append(text[i:j + 1])
            i = j + 1
        elif c in " \t\r\n":
            i += 1
        else:
            j = i
            while j < n and text[j] not in ' \t\r\n"':
                j += 1
            out.append(text[i:j])
            i = j
    return "".join(out)


# Elements whose text content is shown, where white space can matter.
SVG_TEXT = re.compile(r"<(text|tspan|textPath|title|desc|style|script)\b|xml:space")


def minify_svg(text):
    """The SVG without comments, white space between tags, or repeated white space; a file
    with text content (or an explicit xml:space) is only stripped of comments."""
    text = re.sub(r"<!--.*?-->", "", text, flags=re.S)
    if SVG_TEXT.search(text):
        return text
    text = re.sub(r">\s+<", "><", text)
    text = re.sub(r"\s+", " ", text)
    text = re.sub(r"\s*(/?>)", r"\1", text)
    return text.strip()


def smaller(name, data):
    if name.endswith(".json"):
        return minify_json(data.decode("utf-8")).encode("utf-8")
    if name.endswith(".svg"):
        return minify_svg(data.decode("utf-8")).encode("utf-8")
    return data


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    src, out = (os.path.abspath(a) for a in sys.argv[1:])
    before = after = 0
    wanted = set()
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src)
            wanted.add(rel)
            with open(path, "rb") as f:
                data = f.read()
            try:
                small = smaller(name, data)
            except (ValueError, UnicodeDecodeError) as e:
                # A broken file is copied as it is: the game reports it as on the desktop.
                print("web-content: %s kept as it is (%s)" % (rel, e), file=sys.stderr)
                small = data
            before += len(data)
            after += len(small)
            target = os.path.join(out, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.exists(target):
                with open(target, "rb") as f:
                    if f.read() == small:
                        continue
            with open(target, "wb") as f:
                f.write(small)
    for folder, dirs, files in os.walk(out, topdown=False):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.relpath(path, out) not in wanted:
                os.remove(path)
        if folder != out and not os.listdir(folder):
            os.rmdir(folder)
    print("web-content: %d files, %d bytes as written, %d packed" % (len(wanted), before, after))
    return 0


if __name__ == "__main__":
    sys.exit(main())
