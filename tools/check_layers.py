#!/usr/bin/env python3
"""Holds every quoted #include under src/ and app/ to the folder table (tools/layers.txt).

Usage: check_layers.py [ROOT]   (ROOT: the repository, by default the one holding this script)
Prints one line per include that goes against the table and exits 1; exits 0 when all agree.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')


def read_table(path):
    """The table's rows ({folder: [below]}) and its per-file allowances ({file: [folders]})."""
    below, extra = {}, {}
    problems = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            name, rest = words[0], words[1:]
            table = extra if '.' in os.path.basename(name) else below
            if name in table:
                problems.append(f'{path}:{number}: {name} is listed twice')
            table[name] = rest
    for name, rest in list(below.items()) + list(extra.items()):
        for folder in rest:
            if folder != '*' and folder not in below:
                problems.append(f'{path}: {name} names {folder}, which has no row')
    return below, extra, problems


def reachable(below, folder):
    """The folders a file of `folder` may include: itself and all down its rows; None for all."""
    seen, todo = {folder}, [folder]
    while todo:
        for lower in below.get(todo.pop(), []):
            if lower == '*':
                return None
            if lower not in seen:
                seen.add(lower)
                todo.append(lower)
    return seen


def folder_of(below, path):
    """The table's folder for a path relative to src/ or app/ ('backends/sdl/x.h' -> 'backends/sdl')."""
    parts = path.split('/')
    for n in range(len(parts) - 1, 0, -1):
        candidate = '/'.join(parts[:n])
        if candidate in below:
            return candidate
    return None


def check(root):
    table_path = os.path.join(root, 'tools', 'layers.txt')
    below, extra, problems = read_table(table_path)
    for name in extra:
        if not os.path.isfile(os.path.join(root, name)):
            problems.append(f'{table_path}: {name} no longer exists; drop its row')
    for top in ('src', 'app'):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith(SOURCE_ENDINGS):
                    continue
                full = os.path.join(dirpath, file)
                rel = os.path.relpath(full, root).replace(os.sep, '/')
                own = 'app' if top == 'app' else folder_of(below, rel[len('src/'):])
                if own is None:
                    problems.append(f'{rel}: its folder has no row in tools/layers.txt')
                    continue
                allowed = reachable(below, own)
                for more in extra.get(rel, []):
                    wider = reachable(below, more)
                    allowed = None if allowed is None or wider is None else allowed | wider
                if allowed is None:
                    continue
                with open(full, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if '/' not in target:
                            continue  # beside the file itself
                        into = folder_of(below, target)
                        if into is None:
                            continue  # not a folder of src/ (a generated or system header)
                        if into not in allowed:
                            problems.append(f'{rel}:{number}: {own} may not include "{target}" ({into})')
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} include(s) against the layers of tools/layers.txt')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
