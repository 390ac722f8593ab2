"""Child processes that never outlive the test: each runs in its own process
group, gets SIGKILL when the driver dies, and is killed group and all on stop."""

import ctypes
import os
import select
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def spawn(args, env=None, stdout=None, stderr=None, pass_fds=()):
    return subprocess.Popen(
        args,
        env=env,
        stdin=subprocess.DEVNULL,
        stdout=stdout,
        stderr=stderr,
        pass_fds=pass_fds,
        start_new_session=True,
        preexec_fn=_die_with_parent,
    )


def kill(proc, sig=signal.SIGKILL, wait=3.0):
    """Signals the process group of `proc` and waits (bounded) for it to end.
    SIGTERM is followed by SIGKILL when the group does not leave in time."""
    if proc is None:
        return
    try:
        os.killpg(proc.pid, sig)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=wait)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=wait)
    # Whatever the leader left behind in its group goes too.
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def read_line(fd, deadline, what):
    """Reads one line from a raw file descriptor before `deadline`."""
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError(f"no answer from {what} in time (read so far: {data!r})")
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        chunk = os.read(fd, 1)
        if not chunk:
            raise RuntimeError(f"{what} ended before answering (read so far: {data!r})")
        data += chunk
    return data.decode("utf-8", "replace").rstrip("\n")
