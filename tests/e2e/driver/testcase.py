"""unittest glue: a world per test, stopped after it whatever happened, with
the window's picture and the logs kept when the test fails, and a deadline
that turns a hang into a failure (with the same evidence) instead of a kill."""

import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

from . import procs
from .world import World


class _Deadline(Exception):
    pass


def _on_alarm(signum, frame):
    raise _Deadline(f"the test passed its deadline of {TestCase.deadline} s")


class TestCase(unittest.TestCase):
    deadline = float(os.environ.get("PLASTINKA_E2E_DEADLINE", "100"))
    world = None

    def setUp(self):
        signal.signal(signal.SIGALRM, _on_alarm)
        signal.signal(signal.SIGTERM, _on_alarm)
        signal.setitimer(signal.ITIMER_REAL, self.deadline)
        self.addCleanup(self._finish)

    def out_dir(self):
        base = os.environ.get("PLASTINKA_E2E_OUT") or os.path.join(os.getcwd(), "e2e-out")
        return Path(base)

    def start(self, app=None, **options):
        """Starts a world for this test (see World.start) and prints how long
        it took to a readable window. `app` runs another program than
        $PLASTINKA_APP (it gets the same options and must show a window titled
        "Plastinka")."""
        self.world = World(out_dir=self.out_dir(), app=app)
        began = time.monotonic()
        try:
            self.world.start(**options)
        finally:
            if self.world.program is not None:
                print(f"e2e: {self.id()}: world started to a readable window in "
                      f"{time.monotonic() - began:.2f} s (display {self.world.display})")
        return self.world

    def screenshot_for_review(self, w, name):
        """Saves the window as `name` in the test's output folder for a
        person to look at, and says where."""
        out = self.out_dir()
        out.mkdir(parents=True, exist_ok=True)
        print(f"e2e: picture for review: {w.screenshot(out / name)}", flush=True)

    def _failed(self):
        # The result already holds this test's failures and errors (those of
        # its subtests too) when the cleanups run.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return False
        return any(getattr(test, "test_case", test) is self
                   for test, _ in result.failures + result.errors)

    def _finish(self):
        signal.setitimer(signal.ITIMER_REAL, 0)
        world, self.world = self.world, None
        if world is None:
            return
        try:
            if self._failed():
                stem = self.id().split(".", 1)[-1].replace(".", "-")
                for path in world.keep_evidence(stem):
                    print(f"e2e: kept {path}")
                try:
                    tree = world.tree()
                    print("e2e: the window's accessibility tree at the failure:")
                    print(tree.dump() if tree else "(none)")
                except Exception as error:
                    print(f"e2e: no tree: {error}")
        finally:
            world.stop()
        if world.sanitizer_reports:
            raise AssertionError("sanitizer reports in the world's logs:\n"
                                 + "\n\n".join(world.sanitizer_reports))


def _test_ids(module):
    suite = unittest.defaultTestLoader.loadTestsFromModule(module)
    ids = []

    def walk(item):
        if isinstance(item, unittest.TestSuite):
            for sub in item:
                walk(sub)
        else:
            ids.append(item.id().split(".", 1)[1])

    walk(suite)
    return ids


def main():
    """Runs the file's tests, each in a process of its own (the accessibility
    library keeps one bus per process, and a test must not inherit another's
    leftovers); the exit status is ctest's verdict."""
    sys.stdout.reconfigure(line_buffering=True)
    if os.environ.get("PLASTINKA_E2E_ONE_TEST") or len(sys.argv) > 1:
        program = unittest.main(verbosity=2, exit=False, warnings="ignore")
        sys.exit(0 if program.result.wasSuccessful() else 1)
    failed = []
    ids = _test_ids(sys.modules["__main__"])
    for test_id in ids:
        env = dict(os.environ, PLASTINKA_E2E_ONE_TEST="1")
        # The test's process gets SIGTERM when this one dies (ctest's timeout),
        # which ends it through its deadline handler, cleaning up its world.
        done = subprocess.run([sys.executable, "-B", sys.argv[0], test_id], env=env,
                              preexec_fn=lambda: procs._libc.prctl(1, signal.SIGTERM, 0, 0, 0))
        if done.returncode != 0:
            failed.append(test_id)
    print(f"e2e: {len(ids) - len(failed)} of {len(ids)} tests passed"
          + (f"; failed: {', '.join(failed)}" if failed else ""))
    sys.exit(1 if failed else 0)
