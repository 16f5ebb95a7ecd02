#!/usr/bin/env python3
"""Cases for tools/check_layers.py: small trees with a table, each checked in a fresh folder."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, '..', '..', 'tools', 'check_layers.py')

TABLE = '''
platform
keys        platform
run         keys
player      run
enemies     run
rules       player enemies
backends/headless  platform
backends/sdl       platform backends/headless
app         *
'''

# name, extra table lines, files {path: text}, the lines the check must print (empty: it passes)
CASES = [
    ('own folder and every folder down the rows',
     '', {'src/rules/a.cpp': '#include "rules/a.h"\n#include "player/p.h"\n#include "keys/k.h"\n'
                             '#include "platform/e.h"\n'}, []),
    ('a folder above',
     '', {'src/keys/k.cpp': '#include "keys/k.h"\n#include "run/r.h"\n'},
     ['src/keys/k.cpp:2: keys may not include "run/r.h" (run)']),
    ('a sibling',
     '', {'src/player/p.cpp': '  #  include "enemies/e.h"\n'},
     ['src/player/p.cpp:1: player may not include "enemies/e.h" (enemies)']),
    ('two-part folder names',
     '', {'src/backends/sdl/w.cpp': '#include "backends/headless/h.h"\n#include "run/r.h"\n'},
     ['src/backends/sdl/w.cpp:2: backends/sdl may not include "run/r.h" (run)']),
    ('a star includes anything; angle, outside and commented includes are not checked',
     '', {'app/sim/main.cpp': '#include "rules/x.h"\n',
          'src/keys/k.h': '#include <run/r.h>\n#include "gtest/gtest.h"\n// #include "run/r.h"\n'}, []),
    ('a folder the table does not know',
     '', {'src/extra/x.cpp': '#include "keys/k.h"\n'},
     ['src/extra/x.cpp: its folder has no row in tools/layers.txt']),
    ('a file row widens that file only, with what lies below the folder it names',
     'src/backends/headless/d.cpp  run\n',
     {'src/backends/headless/d.cpp': '#include "run/r.h"\n#include "keys/k.h"\n#include "player/p.h"\n',
      'src/backends/headless/e.cpp': '#include "run/r.h"\n'},
     ['src/backends/headless/d.cpp:3: backends/headless may not include "player/p.h" (player)',
      'src/backends/headless/e.cpp:1: backends/headless may not include "run/r.h" (run)']),
    ('a file row for a file that is gone',
     'src/backends/headless/gone.cpp  run\n', {'src/keys/k.cpp': ''},
     ['src/backends/headless/gone.cpp no longer exists; drop its row']),
    ('a row naming a folder without one',
     'ui  nowhere\n', {'src/keys/k.cpp': ''},
     ['ui names nowhere, which has no row']),
]


def run_case(extra, files):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'tools'))
        with open(os.path.join(root, 'tools', 'layers.txt'), 'w') as f:
            f.write(TABLE + extra)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        lines = [l.replace(root + '/', '') for l in done.stdout.splitlines()]
        return done.returncode, lines


def main():
    failed = 0
    for name, extra, files, expected in CASES:
        code, lines = run_case(extra, files)
        found = [l for l in lines if 'include(s) against' not in l]
        ok = code == (1 if expected else 0) and len(found) == len(expected) and all(
            any(e in l for l in found) for e in expected)
        if not ok:
            failed += 1
            print(f'FAIL {name}: exit {code}\n  expected {expected}\n  got      {found}')
    print(f'{len(CASES) - failed} of {len(CASES)} cases pass')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
