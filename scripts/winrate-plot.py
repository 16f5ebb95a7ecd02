#!/usr/bin/env python3
"""Draws the difficulty curve as an SVG from the output of `henstorm-sim --winrate`.

    build/henstorm-sim --winrate 40 > winrate.txt
    scripts/winrate-plot.py winrate.txt docs/winrate.svg

Reads lines such as "Level7: the bot won 33 of 40 runs (82%), ..." and plots the bot's win
rate per campaign level, with the endless level, if present, noted beside the curve.
"""
import re
import sys

LINE = re.compile(r"^(Level(\d+)): the bot won (\d+) of (\d+) runs")


def read(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = LINE.match(line.strip())
            if m and int(m.group(4)) > 0:
                rows.append((int(m.group(2)), 100.0 * int(m.group(3)) / int(m.group(4)), int(m.group(4))))
    return sorted(rows)


def svg(rows, runs):
    campaign = [r for r in rows if r[0] <= 32]
    endless = [r for r in rows if r[0] == 40]
    w, h, left, right, top, bottom = 760, 380, 56, 24, 40, 48
    pw, ph = w - left - right, h - top - bottom
    x_of = lambda n: left + (n - 1) * pw / 31.0
    y_of = lambda p: top + ph * (1 - p / 100.0)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}" '
           'font-family="sans-serif" font-size="12">',
           f'<rect width="{w}" height="{h}" fill="#ffffff"/>',
           f'<text x="{left}" y="24" font-size="15" font-weight="bold">Autoplay bot wins per level '
           f'({runs} seeded runs each)</text>']
    for p in range(0, 101, 20):
        y = y_of(p)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{w - right}" y2="{y:.1f}" stroke="#dddddd"/>')
        out.append(f'<text x="{left - 8}" y="{y + 4:.1f}" text-anchor="end">{p}%</text>')
    for n in range(1, 33):
        x = x_of(n)
        if n % 8 == 1 and n > 1:
            out.append(f'<line x1="{x - pw / 62:.1f}" y1="{top}" x2="{x - pw / 62:.1f}" y2="{top + ph}" '
                       'stroke="#bbbbbb" stroke-dasharray="4 3"/>')
        if n == 1 or n % 4 == 0:
            out.append(f'<text x="{x:.1f}" y="{top + ph + 16}" text-anchor="middle">{n}</text>')
    for k in range(4):
        out.append(f'<text x="{x_of(k * 8 + 4.5):.1f}" y="{top + ph + 34}" text-anchor="middle" '
                   f'fill="#666666">world {k + 1}</text>')
    if campaign:
        pts = " ".join(f"{x_of(n):.1f},{y_of(p):.1f}" for n, p, _ in campaign)
        out.append(f'<polyline points="{pts}" fill="none" stroke="#d9480f" stroke-width="2.5"/>')
        for n, p, _ in campaign:
            out.append(f'<circle cx="{x_of(n):.1f}" cy="{y_of(p):.1f}" r="3.5" fill="#d9480f"/>')
    for n, p, _ in endless:
        out.append(f'<text x="{w - right}" y="{top - 8}" text-anchor="end" fill="#1864ab">'
                   f'Level40 (endless, three lives): {p:.0f}%</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: winrate-plot.py WINRATE_OUTPUT OUT.svg")
    rows = read(sys.argv[1])
    if not rows:
        sys.exit("no '--winrate' lines in " + sys.argv[1])
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(svg(rows, max(r[2] for r in rows)))


if __name__ == "__main__":
    main()
