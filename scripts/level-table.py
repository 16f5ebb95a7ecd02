#!/usr/bin/env python3
"""Prints the README's level table (Markdown) from the outputs of the level checks.

    build/henstorm-sim --validate > validate.txt
    build/henstorm-sim --winrate 40 > winrate.txt
    scripts/level-table.py validate.txt winrate.txt

The bosses of each level are read from its scene file in content/scenes/.
"""
import json
import os
import re
import sys

VALIDATE = re.compile(r"^(Level\d+): victory at ([\d.]+) s .*?, (\d+) waves")
WINRATE = re.compile(r"^(Level\d+): the bot won (\d+) of (\d+) runs \((\d+)%\)")


def bosses(name):
    path = os.path.join(os.path.dirname(__file__), "..", "content", "scenes", name + ".json")
    try:
        with open(path, encoding="utf-8") as f:
            scene = json.load(f)
    except OSError:
        return []
    found = []
    for entry in scene.get("objects", []):
        if entry.get("expand") != "Waves":
            continue
        for group in entry.get("groups", []):
            boss = group.get("boss")
            if boss:
                found.append(boss if isinstance(boss, str) else boss.get("template", "?"))
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: level-table.py VALIDATE_OUTPUT WINRATE_OUTPUT")
    rows, rates = {}, {}
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            if m := VALIDATE.match(line):
                rows[m.group(1)] = (int(m.group(3)), float(m.group(2)))
    with open(sys.argv[2], encoding="utf-8") as f:
        for line in f:
            if m := WINRATE.match(line):
                rates[m.group(1)] = (int(m.group(4)), int(m.group(3)))
    runs = max((r[1] for r in rates.values()), default=0)
    print(f"| level | waves | bosses | victory, untouchable | bot wins ({runs} seeded runs) |")
    print("|---|---|---|---|---|")
    for name in sorted(rows, key=lambda n: int(n[5:])):
        waves, time = rows[name]
        rate = f"{rates[name][0]}%" if name in rates else "—"
        found = bosses(name)
        names = ", ".join(f"{b} ×{found.count(b)}" if found.count(b) > 1 else b for b in dict.fromkeys(found))
        print(f"| {name} | {waves} | {names or '—'} | {time:.1f} s | {rate} |")


if __name__ == "__main__":
    main()
