"""Where a returning user's player keeps its resident memory: the real
program under a private Xvfb with the local service (the e2e driver's
world), read from /proc/PID/smaps 5 s after the start and summed per mapped
file (anonymous memory as one row).

    python3 bench/app/mapping_table.py PLASTINKA PLASTINKA-SERVICE [ROWS]
"""

import os
import sys
import time
from collections import defaultdict

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/e2e"))
from driver.world import World  # noqa: E402


def per_mapping(pid):
    sizes = defaultdict(int)
    name = None
    with open(f"/proc/{pid}/smaps", encoding="utf-8", errors="replace") as smaps:
        for line in smaps:
            fields = line.split()
            if not fields:
                continue
            if not fields[0].endswith(":") or "-" in fields[0]:
                path = line.split(None, 5)[5].strip() if len(fields) >= 6 else ""
                name = os.path.basename(path) if path.startswith("/") else (path or "[anonymous]")
            elif fields[0] == "Rss:":
                sizes[name] += int(fields[1])
    return sizes


def main():
    app, service = sys.argv[1], sys.argv[2]
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    world = World(app=app, service=service)
    try:
        world.start(returning_user=True)
        world.wait_row(world.account_tracks()[0]["title"])
        time.sleep(5)
        sizes = per_mapping(world.program.pid)
    finally:
        world.stop()
    total = sum(sizes.values())
    print(f"{'mapping':<40} {'resident MB':>12}")
    for name, kib in sorted(sizes.items(), key=lambda kv: -kv[1])[:rows]:
        print(f"{name:<40} {kib / 1024:12.1f}")
    print(f"{'total (' + str(len(sizes)) + ' mappings)':<40} {total / 1024:12.1f}")


if __name__ == "__main__":
    main()
