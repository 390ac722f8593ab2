"""A private world for one test: X server, buses, the local service and the
program, and the calls a test makes on them (see the package's docstring)."""

import json
import math
import os
import plistlib
import re
import shutil
import signal
import ssl
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request
from pathlib import Path

from . import atspi, image, procs, sound

WINDOW_TITLE = "Plastinka"
# The sign-in page is a window of the plastinka-signin program, placed over
# the player's window; the driver reads and types into it as into the
# player's own.
SIGN_IN_TITLE = "Plastinka — вход"
WINDOW_POINTS = (320, 460)
# The main list's band with the player panel lowered, in points.
LIST_TOP, LIST_BOTTOM = 46, 396

# The Russian alphabet's keysym names (lower case; upper case is the same in capitals).
CYRILLIC_KEYSYMS = (
    "a", "be", "ve", "ghe", "de", "ie", "io", "zhe", "ze", "i", "shorti", "ka", "el", "em",
    "en", "o", "pe", "er", "es", "te", "u", "ef", "ha", "tse", "che", "sha", "shcha",
    "hardsign", "yeru", "softsign", "e", "yu", "ya")
# The first line of a report of AddressSanitizer, LeakSanitizer,
# UndefinedBehaviorSanitizer or ThreadSanitizer.
SANITIZER_REPORT = re.compile(
    r"ERROR: (Address|Leak)Sanitizer|: runtime error: |WARNING: ThreadSanitizer")
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class ProgramEnded(RuntimeError):
    """The program left while the test waited for it."""


def aid_pitch(aid):
    """The tone of the demo service's recording `aid`, in Hz."""
    return 220.0 * 2 ** ((aid % 48) / 12)


def aid_seconds(aid):
    """The length of the demo service's recording `aid`, in seconds."""
    return 3 + (aid * 7) % 18


def same_pitch(a, b):
    """Whether two pitches are within a quarter tone of each other."""
    return a is not None and b is not None and abs(12 * math.log2(a / b)) < 0.5


class World:
    def __init__(self, out_dir=None, app=None, service=None):
        self.app_path = app or os.environ.get("PLASTINKA_APP")
        self.service_path = service or os.environ.get("PLASTINKA_SERVICE")
        if not self.app_path or not self.service_path:
            raise RuntimeError("set PLASTINKA_APP and PLASTINKA_SERVICE to the built programs")
        if not os.access(self.service_path, os.X_OK):
            raise RuntimeError(f"{self.service_path} is not a built program")
        self.dir = Path(tempfile.mkdtemp(prefix="plastinka-e2e-"))
        self.out_dir = Path(out_dir) if out_dir else self.dir
        self.home = self.dir / "home"
        self.wav = self.dir / "played.wav"
        self.network_file = self.dir / "network"
        self.scale = 1.0
        self.xvfb = self.bus = self.service = self.program = None
        self.display = None
        self.bus_address = None
        self.service_url = None
        self.ca_file = None
        self.startup_seconds = None
        self._log_path = self.dir / "program.log"
        self._log_file = None
        self._window = None
        self._window_id = None
        self._origin = (0, 0)
        self._x_rect = None
        self._pointer = None  # where the driver last put the pointer (X pixels)
        self._atspi_per_point = 1.0
        self._extra_args = []
        self._mpris_bus = None
        self._a11y = None
        self._files = []
        self._helpers = []
        self.sanitizer_reports = []

    # ---- starting and stopping -------------------------------------------

    def start(
        self, returning_user=False, scale=1.0, network=True, args=(), program=True, env=None,
        service_args=None, prepare_service=None,
    ):
        """`service_args` replace the demo seed (``--seed demo``) on the
        service's command line; `prepare_service(data_dir)` runs before the
        service first starts (to make accounts with --add-user, say)."""
        began = time.monotonic()
        self.scale = float(scale)
        self._extra_args = list(args)
        self._extra_env = dict(env or {})
        self._service_args = ["--seed", "demo"] if service_args is None else list(service_args)
        for sub in ("home", "run", "user", "service", "fb"):
            (self.dir / sub).mkdir(mode=0o700, exist_ok=True)
        if prepare_service is not None:
            prepare_service(self.dir / "service")
        self.set_network(network)
        # The X server, the buses and the service do not need each other:
        # they start together, and are then waited for in turn.
        xvfb_fd = self._spawn_xvfb()
        self._spawn_buses()
        self._spawn_service()
        self._wait_xvfb(xvfb_fd)
        self._map_cyrillic_keys()
        self._wait_buses()
        self._wait_service()
        if returning_user:
            self.write_settings(
                {"access_token": self.token(user_id=1), "user_id": "1"}, merge=True
            )
        if program:
            self.start_program()
            self.startup_seconds = time.monotonic() - began
        return self

    def _spawn_xvfb(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = procs.spawn(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset", "-fbdir", str(self.dir / "fb")],
            stdout=subprocess.DEVNULL, stderr=self._file("xvfb.log"),
            pass_fds=(write_fd,),
        )
        os.close(write_fd)
        return read_fd

    def _wait_xvfb(self, read_fd):
        try:
            number = procs.read_line(read_fd, time.monotonic() + 10, "Xvfb")
        finally:
            os.close(read_fd)
        self.display = ":" + number.strip()
        os.environ["DISPLAY"] = self.display

    def _map_cyrillic_keys(self):
        # xdotool types a letter missing from the keymap by rebinding a spare
        # key just before pressing it, and the program may read the press
        # before it learns of the new binding: Cyrillic letters were dropped.
        # Binding the Russian alphabet once, before the program starts, leaves
        # nothing to rebind while typing.
        table = subprocess.run(["xmodmap", "-pke"], env=self._base_env(), capture_output=True,
                               text=True, timeout=10, check=True).stdout
        spare = []
        for line in table.splitlines():
            fields = line.split()
            if len(fields) < 3 or fields[0] != "keycode":
                continue
            code, syms = int(fields[1]), fields[3:]
            # Unbound keys, and vendor keys no test presses (the media keys stay).
            if not syms or (syms[0].startswith("XF86") and not syms[0].startswith("XF86Audio")):
                spare.append(code)
        if len(spare) < len(CYRILLIC_KEYSYMS):
            raise RuntimeError(f"only {len(spare)} spare keys to bind Cyrillic letters to")
        script = "".join(f"keycode {code} = Cyrillic_{name} Cyrillic_{name.upper()}\n"
                         for code, name in zip(spare, CYRILLIC_KEYSYMS))
        subprocess.run(["xmodmap", "-"], input=script, env=self._base_env(), text=True,
                       capture_output=True, timeout=10, check=True)

    def _spawn_buses(self):
        env = self._base_env()
        # The bus is found through the session bus, not the X server.
        env.pop("DISPLAY", None)
        self.bus = procs.spawn(
            ["dbus-run-session", "--", "sh", "-c",
             'echo "$DBUS_SESSION_BUS_ADDRESS"; exec "$0" --launch-immediately',
             AT_SPI_BUS_LAUNCHER],
            env=env, stdout=subprocess.PIPE, stderr=self._file("bus.log"),
        )

    def _wait_buses(self):
        self.bus_address = procs.read_line(
            self.bus.stdout.fileno(), time.monotonic() + 10, "dbus-run-session")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        from gi.repository import Gio, GLib

        self._mpris_bus = Gio.DBusConnection.new_for_address_sync(
            self.bus_address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

        def a11y_address():
            try:
                reply = self._mpris_bus.call_sync(
                    "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                    None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 500, None)
                return reply.unpack()[0]
            except GLib.Error:
                return None

        address = self.wait_for(a11y_address, timeout=10, what="the accessibility bus")
        self._a11y = atspi.Bus(address)

    def _spawn_service(self):
        self.service = procs.spawn(
            [self.service_path, "--data", str(self.dir / "service"), "--port", "0",
             "--tls", "--admin", *self._service_args],
            env=self._base_env(), stdout=subprocess.PIPE,
            stderr=self._file("service.log"),
        )

    def _wait_service(self):
        deadline = time.monotonic() + 15
        while self.service_url is None:
            line = procs.read_line(self.service.stdout.fileno(), deadline, "plastinka-service")
            if line.startswith("ca "):
                self.ca_file = line[3:].strip()
            elif line.startswith("listening on "):
                self.service_url = line[len("listening on "):].strip()
        self._ssl = ssl.create_default_context(cafile=self.ca_file)

    def _file(self, name):
        f = open(self.dir / name, "wb")
        self._files.append(f)
        return f

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "PLASTINKA_", "AT_SPI_"))}
        env.update({
            "DISPLAY": self.display or "",
            "HOME": str(self.dir / "user"),
            "XDG_RUNTIME_DIR": str(self.dir / "run"),
            "XDG_DATA_HOME": str(self.dir / "user" / "data"),
            "XDG_CONFIG_HOME": str(self.dir / "user" / "config"),
            "XDG_CACHE_HOME": str(self.dir / "user" / "cache"),
            "LANG": "C.UTF-8",
        })
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def start_program(self, args=None):
        """Starts the program (again) on the same documents folder and waits,
        bounded, for its window to be readable through accessibility."""
        if self.program is not None and self.program.poll() is None:
            raise RuntimeError("the program is already running")
        if not os.access(self.app_path, os.X_OK):
            raise RuntimeError(f"{self.app_path} is not a built program")
        env = self._base_env()
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "PLASTINKA_NETWORK_FILE": str(self.network_file),
            "QT_SCALE_FACTOR": f"{self.scale:g}",
        })
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        env.update(self._extra_env)
        command = [self.app_path, "--service", self.service_url, "--ca", self.ca_file,
                   "--home", str(self.home), "--sink", f"wav:{self.wav}"]
        command += self._extra_args if args is None else list(args)
        self._log_file = open(self._log_path, "ab")
        self.program = procs.spawn(command, env=env, stdout=self._log_file,
                                   stderr=self._log_file)
        self._window = None

        def window():
            if self.program.poll() is not None:
                raise ProgramEnded(
                    f"the program ended with {self.program.returncode} before its window "
                    f"showed; its log:\n" + "\n".join(self.log_lines()))
            found = atspi.find_window(self._a11y, WINDOW_TITLE)
            # Listed is not yet shown: wait until the window reads as showing.
            if found and atspi.snapshot(self._a11y, found[0], (0, 0), 1.0) is not None:
                return found
            return None

        self._window, (ax, ay, aw, ah) = self.wait_for(window, timeout=20,
                                                       what="the program's window")
        self._window_id = self.wait_for(self._x_window, timeout=10, what="the X window")
        geometry = {}
        done = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self._window_id],
                              env=self._base_env(), capture_output=True, text=True, timeout=10)
        for line in done.stdout.split():
            key, _, value = line.partition("=")
            geometry[key] = int(value) if value.lstrip("-").isdigit() else value
        self._x_rect = (geometry["X"], geometry["Y"], geometry["WIDTH"], geometry["HEIGHT"])
        # Qt reports accessibility extents in its own device-independent
        # pixels; the X window is in device pixels. Compare the two sizes
        # rather than assume either, then divide by the scale to get points.
        self._origin = (ax, ay)
        self._atspi_per_point = self.scale * aw / self._x_rect[2] if aw else 1.0
        self._focus()
        return self

    def window_title(self):
        """The window's title as the X server (and so the desktop) has it."""
        done = subprocess.run(["xdotool", "getwindowname", self._window_id],
                              env=self._base_env(), capture_output=True, text=True, timeout=10)
        return done.stdout.rstrip("\n") if done.returncode == 0 else None

    def _x_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                f"^{WINDOW_TITLE}$"], env=self._base_env(),
                               capture_output=True, text=True, timeout=10)
        ids = found.stdout.split()
        return ids[-1] if ids else None

    def _sign_in_x_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                f"^{SIGN_IN_TITLE}$"], env=self._base_env(),
                               capture_output=True, text=True, timeout=10)
        ids = found.stdout.split()
        return ids[-1] if ids else None

    def _focus(self):
        # With no window manager nothing gives the window the keyboard; ask
        # the X server directly. A refusal is not fatal: the pointer's window
        # still gets the keys when focus follows the pointer. The sign-in
        # page's window, when it is up, is the one the user types into.
        target = self._sign_in_x_window() or self._window_id
        if target:
            subprocess.run(["xdotool", "windowfocus", target], env=self._base_env(),
                           capture_output=True, timeout=10)

    def spawn(self, args, log_name="helper.log"):
        """Runs another program inside the world (its display, session bus,
        home), its output to `log_name` in the world's folder; it is ended
        with the world."""
        proc = procs.spawn(list(map(str, args)), env=self._base_env(),
                           stdout=self._file(log_name), stderr=subprocess.STDOUT)
        self._helpers.append(proc)
        return proc

    def run(self, args, timeout=15):
        """Runs a command inside the world (its display, session bus, home)
        to its end: the finished process, its output as text."""
        return subprocess.run(list(map(str, args)), env=self._base_env(), capture_output=True,
                              text=True, timeout=timeout)

    def kill_program(self):
        """kill -9: the program gets no chance to save anything."""
        procs.kill(self.program, signal.SIGKILL)
        self._close_log()

    def stop_program(self, timeout=10):
        procs.kill(self.program, signal.SIGTERM, wait=timeout)
        self._close_log()

    def program_exit_code(self):
        return None if self.program is None else self.program.poll()

    def _close_log(self):
        if self._log_file:
            self._log_file.close()
            self._log_file = None

    def stop(self):
        """Ends every process of the world (bounded) and removes its folder,
        keeping the logs when `keep` files were asked for first."""
        for proc, sig in ([(p, signal.SIGTERM) for p in self._helpers] +
                          [(self.program, signal.SIGTERM), (self.service, signal.SIGTERM),
                           (self.bus, signal.SIGTERM), (self.xvfb, signal.SIGTERM)]):
            try:
                procs.kill(proc, sig, wait=3)
            except Exception:  # keep going: the others must still be ended
                pass
        self._close_log()
        for f in self._files + [p.stdout for p in (self.bus, self.service) if p and p.stdout]:
            f.close()
        if self._a11y is not None:
            self._a11y.close()
        if self._mpris_bus is not None:
            try:
                self._mpris_bus.close_sync(None)
            except Exception:
                pass
        self.sanitizer_reports = self._sanitizer_reports()
        shutil.rmtree(self.dir, ignore_errors=True)

    def _sanitizer_reports(self):
        """The reports a sanitizer build of the program, the service or a
        helper wrote to its log: each one is a fault even when the test's own
        checks passed (a report in the service or at exit fails nothing else)."""
        reports = []
        for path in sorted(self.dir.glob("*.log")):
            lines = path.read_text("utf-8", "replace").splitlines()
            for i, line in enumerate(lines):
                if SANITIZER_REPORT.search(line):
                    reports.append(f"{path.name}:\n" + "\n".join(lines[i:i + 40]))
                    break
        return reports

    def keep_evidence(self, stem):
        """Copies the window's picture and the logs to the output folder."""
        self.out_dir.mkdir(parents=True, exist_ok=True)
        kept = []
        try:
            path = self.out_dir / f"{stem}.png"
            self.screenshot(path)
            kept.append(path)
        except Exception as error:  # no picture must not hide the failure itself
            print(f"e2e: no screenshot: {error}")
        for name, suffix in (("program.log", ".log"), ("service.log", ".service.log")):
            if (self.dir / name).exists():
                path = self.out_dir / f"{stem}{suffix}"
                shutil.copyfile(self.dir / name, path)
                kept.append(path)
        return kept

    # ---- waiting -----------------------------------------------------------

    def wait_for(self, predicate, timeout=5.0, what=None, interval=0.03):
        """Polls `predicate` until it returns something truthy (returned) or
        the timeout passes (TimeoutError naming `what`)."""
        deadline = time.monotonic() + timeout
        last_error = None
        while True:
            try:
                result = predicate()
                if result:
                    return result
            except (ProgramEnded, TimeoutError):
                raise
            except Exception as error:  # a tree in flux may fail to read for a moment
                last_error = error
            if time.monotonic() >= deadline:
                detail = f" (last error: {last_error})" if last_error else ""
                raise TimeoutError(f"waited {timeout} s for {what or predicate}{detail}")
            time.sleep(interval)

    # ---- the accessibility tree -----------------------------------------------

    def tree(self, include_hidden=False):
        if self._window is None:
            raise RuntimeError("the program's window is not open")
        return self._read(self._window, include_hidden)

    def _top_windows(self):
        """The program's window, and the sign-in page's window over it when
        one is up."""
        if self._window is None:
            raise RuntimeError("the program's window is not open")
        page = atspi.find_window(self._a11y, SIGN_IN_TITLE)
        return [self._window] + ([page[0]] if page else [])

    def trees(self):
        """The showing trees of the program's window and of the sign-in page
        over it, the page last."""
        return [t for t in (self._read(ref) for ref in self._top_windows()) if t is not None]

    def _read(self, ref, include_hidden=False, wanted=None):
        bounds = (self._x_rect[2] / self.scale, self._x_rect[3] / self.scale)
        return atspi.snapshot(self._a11y, ref, self._origin, self._atspi_per_point,
                              include_hidden, wanted, bounds)

    def _matches(self, role, name, description, text, within):
        # Searching by role reads the details of that role's elements only;
        # the ones found are then read whole, children included.
        wanted = None if role is None or isinstance(role, re.Pattern) or callable(role) \
            else (lambda r: r == role)
        tops = [within.ref] if within is not None else self._top_windows()
        found = []
        for top in tops:
            root = self._read(top, wanted=wanted)
            if root is None:
                continue
            found += [n for n in root.walk()
                      if atspi.matches(role, n.role) and atspi.matches(name, n.name)
                      and atspi.matches(description, n.description)
                      and atspi.matches(text, n.text)]
        return atspi.reading_order(found), wanted

    def find_all(self, role=None, name=None, description=None, text=None, within=None):
        found, wanted = self._matches(role, name, description, text, within)
        if wanted is not None:
            found = [whole for whole in (self._read(n.ref) for n in found) if whole is not None]
        return found

    def find(self, role=None, name=None, description=None, text=None, within=None):
        found, wanted = self._matches(role, name, description, text, within)
        if not found:
            return None
        return self._read(found[0].ref) if wanted is not None else found[0]

    def wait_find(self, role=None, name=None, description=None, text=None, timeout=5.0):
        return self.wait_for(
            lambda: self.find(role, name, description, text), timeout=timeout,
            what=f"role={role!r} name={name!r} description={description!r} text={text!r}")

    def texts(self):
        """Every showing text with its role and extents, in reading order: the
        names of labels, buttons and titles, and the content of text fields."""
        out = []
        for root in self.trees():
            for node in root.walk():
                if node is root:
                    continue
                content = node.text if node.text else node.name
                if content:
                    out.append(atspi.Text(content, node.role, node.x, node.y, node.w, node.h))
        return sorted(out, key=lambda t: (round(t.y), round(t.x)))

    def shown_titles(self, top=LIST_TOP, bottom=LIST_BOTTOM, role=None):
        """The texts showing between two heights (by default the main list's)."""
        return {t.text for t in self.texts()
                if top <= t.y < bottom and (role is None or t.role == role)}

    def wait_row(self, title, top=LIST_TOP, bottom=LIST_BOTTOM, role=None, timeout=20):
        """The element named `title` showing between two heights (by default
        in the main list), once it shows."""
        def found():
            for node in self.find_all(role=role, name=title):
                if top <= node.y < bottom:
                    return node
            return None
        return self.wait_for(found, timeout=timeout, what=f"the row of {title!r}")

    def text_strings(self):
        return [t.text for t in self.texts()]

    # ---- input ---------------------------------------------------------------

    def _xdotool(self, *args):
        done = subprocess.run(["xdotool", *map(str, args)], env=self._base_env(),
                              capture_output=True, text=True, timeout=20)
        if done.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(map(str, args))} failed: {done.stderr}")

    def _move_to(self, sx, sy):
        """xdotool's arguments that put the pointer on (sx, sy) before a button
        event. `mousemove --sync` to where the pointer already is waits ~15 s
        for a motion that never comes, so a repeated spot skips the wait."""
        here, self._pointer = self._pointer, (sx, sy)
        return ["mousemove", sx, sy] if here == (sx, sy) else ["mousemove", "--sync", sx, sy]

    def _screen(self, x, y):
        return (round(self._x_rect[0] + x * self.scale), round(self._x_rect[1] + y * self.scale))

    def tap(self, x, y):
        sx, sy = self._screen(x, y)
        self._xdotool(*self._move_to(sx, sy), "click", "1")

    def tap_node(self, node):
        self.tap(*node.center)

    def press(self, x, y):
        sx, sy = self._screen(x, y)
        self._xdotool(*self._move_to(sx, sy), "mousedown", "1")

    def release(self, x=None, y=None):
        if x is None:
            self._xdotool("mouseup", "1")
        else:
            sx, sy = self._screen(x, y)
            self._xdotool(*self._move_to(sx, sy), "mouseup", "1")

    def drag(self, x1, y1, x2, y2, seconds=0.3, steps=12):
        sx1, sy1 = self._screen(x1, y1)
        sx2, sy2 = self._screen(x2, y2)
        command = [*self._move_to(sx1, sy1), "mousedown", "1"]
        for i in range(1, steps + 1):
            command += ["sleep", f"{seconds / steps:.3f}", "mousemove",
                        round(sx1 + (sx2 - sx1) * i / steps),
                        round(sy1 + (sy2 - sy1) * i / steps)]
        command += ["mouseup", "1"]
        self._pointer = (round(sx2), round(sy2))
        self._xdotool(*command)

    def scroll(self, x, y, clicks=-1, delay_ms=30):
        """Turns the wheel over (x, y): negative clicks scroll the content down
        (wheel towards the user), positive up; `delay_ms` between clicks (a
        fast spin of a long list: a few ms)."""
        sx, sy = self._screen(x, y)
        button = 5 if clicks < 0 else 4
        self._xdotool(*self._move_to(sx, sy), "click", "--repeat", abs(clicks),
                      "--delay", delay_ms, button)

    def type(self, text):
        self._focus()
        self._xdotool("type", "--delay", 30, "--", text)

    def key(self, name):
        self._focus()
        self._xdotool("key", "--delay", 30, name)

    # ---- pictures --------------------------------------------------------------

    def picture(self):
        """The window's content as it is on the X server now (screen pixels)."""
        x, y, w, h = self._x_rect or (0, 0, round(WINDOW_POINTS[0] * self.scale),
                                      round(WINDOW_POINTS[1] * self.scale))
        return image.read_xwd(self.dir / "fb" / "Xvfb_screen0", x, y, w, h)

    def screenshot(self, path):
        self.picture().save_png(str(path))
        return path

    # ---- the log -----------------------------------------------------------------

    def log_lines(self):
        if not self._log_path.exists():
            return []
        return self._log_path.read_text("utf-8", "replace").splitlines()

    def log_mark(self):
        return len(self.log_lines())

    def log_since(self, mark):
        return self.log_lines()[mark:]

    def wait_log(self, pattern, timeout=5.0, since=0):
        def found():
            for line in self.log_lines()[since:]:
                if atspi.matches(pattern, line) if not isinstance(pattern, str) \
                        else pattern in line:
                    return line
            return None
        return self.wait_for(found, timeout=timeout, what=f"a log line matching {pattern!r}")

    # ---- the service ---------------------------------------------------------------

    def _admin(self, method, path, body=None, **query):
        url = self.service_url + path
        query = {k: v for k, v in query.items() if v is not None}
        if query:
            url += "?" + urllib.parse.urlencode(query)
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(url, data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        with urllib.request.urlopen(request, context=self._ssl, timeout=10) as answer:
            text = answer.read().decode("utf-8")
        return json.loads(text) if text.strip() else None

    def service_get(self, path, **query):
        return self._admin("GET", path, **query)

    def requests(self, path_prefix=None):
        return self._admin("GET", "/_admin/requests", path_prefix=path_prefix)

    def add_fault(self, rule):
        return self._admin("POST", "/_admin/faults", body=rule)

    def faults(self):
        return self._admin("GET", "/_admin/faults")

    def clear_faults(self):
        return self._admin("DELETE", "/_admin/faults")

    def reset_service(self):
        return self._admin("POST", "/_admin/reset", body={})

    def token(self, user_id=1, expires_in=None):
        return self._admin("GET", "/_admin/token", user_id=user_id,
                           expires_in=expires_in)["access_token"]

    def populate(self, user_id, count):
        return self._admin("POST", "/_admin/populate", body={}, user_id=user_id, count=count)

    def account_tracks(self, user_id=1):
        """The account's recordings as the service lists them now."""
        answer = self.service_get("/method/audio.get", uid=user_id,
                                  access_token=self.token(user_id=user_id))
        return answer["response"]

    def fetch(self, url, timeout=30):
        """The body at one of the service's addresses (a track's file)."""
        with urllib.request.urlopen(url, context=self._ssl, timeout=timeout) as reply:
            return reply.read()

    # ---- MPRIS ---------------------------------------------------------------------

    def mpris(self, interface="org.mpris.MediaPlayer2.Player"):
        from gi.repository import Gio, GLib

        reply = self._mpris_bus.call_sync(
            "org.mpris.MediaPlayer2.plastinka", "/org/mpris/MediaPlayer2",
            "org.freedesktop.DBus.Properties", "GetAll", GLib.Variant("(s)", (interface,)),
            GLib.VariantType.new("(a{sv})"), Gio.DBusCallFlags.NONE, 2000, None)
        return reply.unpack()[0]

    def mpris_call(self, method, *args, signature=None,
                   interface="org.mpris.MediaPlayer2.Player"):
        from gi.repository import Gio, GLib

        params = GLib.Variant(f"({signature})", args) if signature else None
        self._mpris_bus.call_sync(
            "org.mpris.MediaPlayer2.plastinka", "/org/mpris/MediaPlayer2",
            interface, method, params, None, Gio.DBusCallFlags.NONE, 2000, None)

    # ---- sound, network, files ----------------------------------------------------

    def wav_seconds(self):
        return sound.seconds(self.wav)

    def wav_pitch(self, start=None, end=None):
        return sound.pitch(self.wav, start, end)

    def wav_level(self, start=None, end=None):
        return sound.level(self.wav, start, end)

    def set_network(self, online):
        self.network_file.write_text("online" if online else "offline")

    def read_settings(self):
        path = self.home / "settings.plist"
        with open(path, "rb") as f:
            return plistlib.load(f)

    def write_settings(self, values, merge=True):
        path = self.home / "settings.plist"
        current = {}
        if merge and path.exists():
            with open(path, "rb") as f:
                current = plistlib.load(f)
        current.update(values)
        self.home.mkdir(parents=True, exist_ok=True)
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "wb") as f:
            plistlib.dump(current, f, fmt=plistlib.FMT_XML)


__all__ = ["World", "aid_pitch", "aid_seconds", "same_pitch"]
