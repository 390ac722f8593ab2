"""A long session as a restless listener lives it: shuffle on, "next" every
2 s, a seek every 5 s (to just before the end, so the shuffled advance runs
too), and downloads of the tracks passing by. Memory must level off after
the first stretch, descriptors and threads must not pile up, and the log
must hold no error. The memory curve is kept as CSV (and drawn as PNG by
tools/soak-plot) in the test's output folder.

PLASTINKA_SOAK_SECONDS sets the length (120 by default; scripts/test --soak
runs 600). Memory is compared from the first minute on (from 30 s in runs
under five minutes): the first tracks and downloads raise it for a few
seconds while the sound and network libraries set up."""

import os
import re
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

from driver import TestCase, main

SECONDS = float(os.environ.get("PLASTINKA_SOAK_SECONDS", "120"))
WARM_UP = 60.0 if SECONDS >= 300 else 30.0
MAX_GROWTH_KB = 5 * 1024
# Counted while the session runs, a stream or a download can be mid-way at
# either end; a leak of one per track would show as dozens.
SLACK_FDS = 8
SLACK_THREADS = 8
WINDOW = 15.0  # seconds of samples a level is read from

SHUFFLE = (40, 429)
NEXT = (221, 429)
DOWNLOAD = (281, 429)
ERROR_LINE = re.compile(r"\[(error|critical|fatal)\]", re.IGNORECASE)
PLOT = Path(__file__).resolve().parents[2] / "tools" / "soak-plot"


class Sampler(threading.Thread):
    """Reads the program's resident memory, threads and descriptors from
    /proc once a second."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.began = time.monotonic()
        self.samples = []  # (seconds, rss_kb, threads, fds)
        self.done = threading.Event()

    def read(self):
        status = Path(f"/proc/{self.pid}/status").read_text()
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        rss = int(fields["VmRSS"].split()[0])
        threads = int(fields["Threads"])
        fds = len(os.listdir(f"/proc/{self.pid}/fd"))
        return (round(time.monotonic() - self.began, 2), rss, threads, fds)

    def run(self):
        while not self.done.wait(1.0):
            try:
                self.samples.append(self.read())
            except (OSError, KeyError, ValueError):
                return

    def level(self, start, column):
        values = [s[column] for s in self.samples if start <= s[0] < start + WINDOW]
        return statistics.median(values)


class Soak(TestCase):
    deadline = SECONDS + 150

    def test_a_long_restless_session_keeps_memory_and_resources_level(self):
        w = self.start(returning_user=True, program=False)
        w.populate(user_id=1, count=200)
        tracks = w.account_tracks()
        w.start_program()
        w.wait_for(lambda: w.find(name=tracks[0]["title"]), timeout=20, what="the list")
        sampler = Sampler(w.program.pid)
        sampler.start()
        w.tap(*SHUFFLE)
        w.wait_find(name="Случайный порядок", description="top_button11.png")
        w.tap(*NEXT)

        began = time.monotonic()
        nexts = seeks = downloads = 0
        last_next = last_seek = last_download = began
        while time.monotonic() - began < SECONDS:
            now = time.monotonic()
            if now - last_next >= 2.0:
                w.tap(*NEXT)
                nexts += 1
                last_next = now
            if now - last_seek >= 5.0:
                seeks += self.seek_near_the_end(w)
                last_seek = now
            if now - last_download >= 6.0:
                downloads += self.download_current(w)
                last_download = now
            time.sleep(0.1)
            self.assertIsNone(w.program_exit_code(), "the program ended")

        # Still answering, and still playing what it is told.
        w.mpris_call("Play")
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Playing", timeout=15,
                   what="playing at the end")
        sampler.done.set()
        sampler.join(timeout=5)
        samples = sampler.samples
        self.save_curve(samples)

        lines = w.log_lines()
        started = sum(1 for line in lines if "player: loading " in line)
        errors = [line for line in lines if ERROR_LINE.search(line)]
        downloaded = len(list(w.home.glob("*.mp3")))
        start_rss = sampler.level(WARM_UP, 1)
        end_rss = sampler.level(samples[-1][0] - WINDOW, 1)
        first, last = sampler.samples[0], sampler.samples[-1]
        base = next(s for s in samples if s[0] >= WARM_UP)
        print(f"e2e: figure: soak {SECONDS:.0f} s: {nexts} nexts, {seeks} seeks, "
              f"{downloads} downloads asked, {downloaded} files, {started} tracks started")
        print(f"e2e: figure: rss {first[1] / 1024:.1f} MB at start, {start_rss / 1024:.1f} MB "
              f"at {WARM_UP:.0f} s, {end_rss / 1024:.1f} MB at the end "
              f"(growth {(end_rss - start_rss) / 1024:+.2f} MB); threads {base[2]} -> {last[2]}; "
              f"fds {base[3]} -> {last[3]}")

        self.assertEqual(errors, [])
        self.assertGreaterEqual(started, nexts // 2, "tracks stopped starting")
        self.assertGreater(downloaded, 0, "no download finished")
        if self.sanitized(w.program.pid):
            # The sanitizer's quarantine holds freed memory by design: its
            # resident size says nothing of the program's own.
            print("e2e: under the address sanitizer: the memory bound is not checked")
        else:
            self.assertLess(end_rss - start_rss, MAX_GROWTH_KB, "resident memory keeps growing")
        self.assertLessEqual(sampler.level(samples[-1][0] - WINDOW, 2),
                             sampler.level(WARM_UP, 2) + SLACK_THREADS, "threads pile up")
        self.assertLessEqual(sampler.level(samples[-1][0] - WINDOW, 3),
                             sampler.level(WARM_UP, 3) + SLACK_FDS, "descriptors pile up")

    def sanitized(self, pid):
        try:
            maps = Path(f"/proc/{pid}/maps").read_text()
        except OSError:
            maps = ""
        return "asan" in maps or "ASAN_OPTIONS" in os.environ

    def current_track(self, w):
        metadata = w.mpris()["Metadata"]
        return metadata.get("mpris:trackid"), metadata.get("mpris:length", 0) / 1e6

    def seek_near_the_end(self, w):
        """A desktop seek to 0.7 s before the end of the track that plays."""
        track, length = self.current_track(w)
        if not track or length < 2:
            return 0
        w.mpris_call("SetPosition", track, int((length - 0.7) * 1e6), signature="ox")
        return 1

    def download_current(self, w):
        """The panel's download button, with the service slow to answer, so
        downloads run while the session goes on."""
        track, _ = self.current_track(w)
        if not track:
            return 0
        aid = track.rsplit("/t", 1)[-1]
        w.add_fault({"path": f"/audio/{aid}.mp3", "times": 1, "delay_ms": 3000})
        w.tap(*DOWNLOAD)
        return 1

    def save_curve(self, samples):
        out = self.out_dir()
        out.mkdir(parents=True, exist_ok=True)
        csv = out / "soak-memory.csv"
        with open(csv, "w") as f:
            f.write("seconds,rss_kb,threads,fds\n")
            for s in samples:
                f.write(",".join(map(str, s)) + "\n")
        png = out / "soak-memory.png"
        subprocess.run([sys.executable, str(PLOT), str(csv), str(png),
                        "--mark", str(WARM_UP)], check=True, timeout=60)
        print(f"e2e: soak curve: {csv}, plot: {png}")


if __name__ == "__main__":
    main()
