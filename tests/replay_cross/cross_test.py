#!/usr/bin/env python3
"""Replays play the same in the desktop build and in the browser build.

    cross_test.py NATIVE_SIM WASM_SIM_JS WORK_DIR

Records bot runs with the native headless driver and with the same driver compiled to WebAssembly
(run under Node), verifies every recording in the other build and in its own, and checks that the
two builds print the same verdict for each file. Damaged replays, replays of another format,
version or content, and a replay whose random stream was altered are refused by both builds with
the same reason. Exit 0 when everything holds, 1 with every failure listed otherwise.
"""
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

# The runs recorded in each build: name, seed, driver script. Campaign levels won by the bot, a
# boss level played touchable to whatever end the bot reaches, a boss level won untouchable, the
# endless level, and a run steered by the script's own touches.
RUNS = [
    ("level1-bot", 7, "load Level1; autoplay on; until shown GameManager/Canvas/Victory 120; wait 1"),
    ("level3-boss-touchable", 3, "load Level3; autoplay on; wait 100"),
    ("level4-boss-untouchable", 11,
     "load Level4; autoplay on; untouchable on; until shown GameManager/Canvas/Victory 240; wait 1"),
    ("level40-endless", 5, "load Level40; autoplay on; wait 150"),
    ("level2-touches", 9,
     "load Level2; wait 1; touch 0 -4; drag 1.5 -3; wait 2; drag -2 -3.5; wait 1.5; drag 0.25 -2; "
     "wait 3; release; wait 0.5; touch -1 -4; drag 2 -4; wait 2; release; wait 1"),
]

def run(cmd, timeout=900):
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    return p.returncode, p.stdout, p.stderr


def brief(text, lines=12, width=300):
    """The end of a program's output, its lines cut short (a failing start under Node prints
    its whole one-line script)."""
    return "\n".join(line[:width] for line in text.strip().splitlines()[-lines:])


class Builds:
    def __init__(self, native, wasm_js):
        self.cmd = {"native": [native], "wasm": ["node", wasm_js]}

    def record(self, build, data_dir, seed, script):
        return run(self.cmd[build] + ["--data", str(data_dir), "--seed", str(seed), "-e", script])

    def verify(self, build, file):
        """The exit status and the verdict printed for the file (without its name), one file a
        run: the driver stops at the first file that does not verify."""
        code, out, err = run(self.cmd[build] + ["--verify", str(file)])
        for line in out.splitlines():
            if line.startswith(f"{file}: "):
                return code, line[len(f"{file}: "):]
        return code, "no verdict: " + brief(out + err)


# --- Rewriting a replay's header (the layout of docs/replays.md) ---

def fnv1a(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def read_var(data, at):
    value = shift = 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def write_var(value):
    out = bytearray()
    while True:
        b = value & 0x7F
        value >>= 7
        if value:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def header_fields(data):
    """Offsets of the header's fields that the cases rewrite."""
    at = 6
    n, text = read_var(data, at)
    version = (at, text + n)
    content = text + n
    n, text = read_var(data, content + 8)
    seed = text + n
    random_state = seed + 8 + 4 + 8 + 8 + 8 + 4 + 4 + 4
    return {"version": version, "content": content, "random_state": random_state}


def sealed(body):
    """The body with its checksum recomputed, as a writer of that file would have left it."""
    return bytes(body) + struct.pack("<Q", fnv1a(body))


def other_version(data):
    start, end = header_fields(data)["version"]
    text = "henstorm 0.9".encode()
    return sealed(data[:start] + write_var(len(text)) + text + data[end:-8])


def flipped_u64(field, mask):
    """A change of the header's u64 `field` by `mask`, the checksum made good."""
    def change(data):
        at = header_fields(data)[field]
        (v,) = struct.unpack_from("<Q", data, at)
        body = bytearray(data[:-8])
        struct.pack_into("<Q", body, at, v ^ mask)
        return sealed(body)
    return change


def other_format(data):
    body = bytearray(data[:-8])
    struct.pack_into("<H", body, 4, 2)
    return sealed(body)


def flipped_byte(data):
    body = bytearray(data)
    body[len(body) // 2] ^= 0x10
    return bytes(body)


# name, how the file is changed, what both builds must say of it.
DAMAGE = [
    ("flipped-byte", flipped_byte, "damaged: its checksum does not match"),
    ("cut", lambda d: d[: len(d) - 13], "damaged: its checksum does not match"),
    ("not-a-replay", lambda d: b"# a driver script\nload Level1\n", "not a replay file"),
    ("other-format", other_format, "format 2, this game reads format 1"),
    ("other-version", other_version, "recorded by henstorm 0.9, this is "),
    ("other-content", flipped_u64("content", 0x5A5A), "recorded on other content ("),
    ("other-random-state", flipped_u64("random_state", 0x9E3779B97F4A7C15), "desync at second "),
]


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    builds = Builds(sys.argv[1], sys.argv[2])
    work = Path(sys.argv[3]).resolve()
    shutil.rmtree(work / "runs", ignore_errors=True)
    failures = []

    def fail(text):
        failures.append(text)
        print("FAIL " + text, flush=True)

    # Record every run in both builds.
    recorded = {"native": [], "wasm": []}
    for build in recorded:
        for name, seed, script in RUNS:
            data = work / "runs" / build / name
            data.mkdir(parents=True)
            code, out, err = builds.record(build, data, seed, script)
            files = sorted((data / "replays").glob("run-*.hsr"))
            if code != 0 or not files:
                fail(f"{build} recording of {name}: exit {code}, {len(files)} files\n{brief(out + err)}")
                continue
            for f in files:
                recorded[build].append((name, f))
            print(f"recorded {name} in the {build} build: {', '.join(f'{f.name} {f.stat().st_size} B' for f in files)}",
                  flush=True)

    # Every recording verifies in both builds, with the same verdict line.
    for made_by, runs in recorded.items():
        for name, f in runs:
            said = {}
            for build in ("native", "wasm"):
                code, said[build] = builds.verify(build, f)
                if code != 0 or not said[build].endswith(": every second matched"):
                    fail(f"{made_by} {name} verified in the {build} build: exit {code}: {said[build]}")
            print(f"{made_by} {name}: native: {said['native']}\n{' ' * len(made_by + name)}   wasm:   {said['wasm']}",
                  flush=True)
            if said["native"] != said["wasm"]:
                fail(f"{made_by} {name}: the builds differ")
            # The bot wins Level1, and Level4 untouchable.
            if name in ("level1-bot", "level4-boss-untouchable") and " victory, " not in said["native"]:
                fail(f"{made_by} {name} did not end in a victory: {said['native']}")

    # The same run recorded by the two builds: both files verify everywhere (above); when their
    # bytes differ, it is the bot's own choices (it may use the C library's maths), not the game.
    for name, _, _ in RUNS:
        a = [f for n, f in recorded["native"] if n == name]
        b = [f for n, f in recorded["wasm"] if n == name]
        if a and b:
            same = a[0].read_bytes() == b[0].read_bytes()
            print(f"{name}: the two builds' recordings are {'the same bytes' if same else 'different runs'}")

    # Damaged and foreign replays are refused by both builds, for the same reason.
    damaged_dir = work / "runs" / "damaged"
    damaged_dir.mkdir(parents=True)
    sources = [(b, f) for b in ("native", "wasm") for n, f in recorded[b] if n == "level1-bot"]
    if len(sources) != 2:
        fail("no Level1 recording of both builds to damage")
    for made_by, source in sources:
        original = source.read_bytes()
        for case, change, expected in DAMAGE:
            f = damaged_dir / f"{made_by}-{case}.hsr"
            f.write_bytes(change(original))
            said = {}
            for build in ("native", "wasm"):
                code, said[build] = builds.verify(build, f)
                if code != 1:
                    fail(f"{case} of a {made_by} replay in the {build} build: exit {code}, not 1: {said[build]}")
                if expected not in said[build]:
                    fail(f"{case} of a {made_by} replay in the {build} build: {said[build]!r} "
                         f"does not say {expected!r}")
            if said["native"] != said["wasm"]:
                fail(f"{case} of a {made_by} replay: the builds differ:\n  native: {said['native']}\n"
                     f"  wasm:   {said['wasm']}")
            print(f"{case} ({made_by}): refused by both: {said['native']}", flush=True)

    if failures:
        print(f"\n{len(failures)} failures", file=sys.stderr)
        return 1
    print("every replay verified across the builds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
