"""What a start costs the user: a returning user's player maps no web engine,
no Qt Quick/QML and no GL driver (the sign-in page lives in plastinka-signin,
started only for a page); and the page's browser data stays out of the
documents folder, so "Занято" counts the player's own files alone."""

import os
import re
import subprocess
import time

from driver import TestCase, main
from test_settings import size_text  # the settings screen's byte counts

SETTINGS_BUTTON = (283, 23)
SPACE = re.compile(r"^Занято: (.+)   Доступно: ")
# Libraries a returning user's player must not map: the web engine, Qt Quick
# and QML that it brings, and Mesa's GL drivers (the GL dispatch libraries
# QtGui links itself are fine).
HEAVY = re.compile(r"WebEngine|Quick|Qml|libLLVM|libGLX_mesa|libEGL_mesa|_dri\.so")
STAGE = re.compile(r"^startup: (.+) ([0-9.]+) at ([0-9.]+)$")


def load_time_libraries(program):
    """Every library the dynamic loader maps before main(), as it lists them
    itself (the whole closure, not only the program's own NEEDED)."""
    done = subprocess.run([program], env=dict(os.environ, LD_TRACE_LOADED_OBJECTS="1"),
                          capture_output=True, text=True, timeout=30, check=True)
    return [line.split()[0] for line in done.stdout.splitlines() if line.strip()]


def stages(lines):
    found = {}
    for line in lines:
        match = STAGE.match(line.strip())
        if match:
            found[match.group(1)] = float(match.group(3))
    return found


def mapped_files(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as maps:
        return {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}


def children_named(pid, name):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm", encoding="utf-8") as f:
                comm = f.read().strip()
        except OSError:
            continue
        if int(fields[1]) == pid and comm == name:
            found.append(int(entry))
    return found


class LightStart(TestCase):
    deadline = 150

    def test_a_returning_user_maps_no_web_engine_and_no_gl_driver(self):
        w = self.start(returning_user=True)
        first = w.account_tracks()[0]["title"]
        w.wait_row(first)
        # Past the start: the list is painted, the network answered.
        time.sleep(1.0)
        mapped = mapped_files(w.program.pid)
        self.assertTrue(any("libQt6Widgets" in m for m in mapped), "not the player's maps")
        heavy = sorted(m for m in mapped if HEAVY.search(os.path.basename(m)))
        self.assertEqual(heavy, [])
        self.assertEqual(children_named(w.program.pid, "plastinka-signi"), [])

    def test_the_network_library_and_the_desktop_controls_come_after_the_first_frame(self):
        w = self.start(returning_user=True, env={"PLASTINKA_STARTUP_TRACE": "1"})
        # libcurl, with the two dozen libraries it brings, is no part of the
        # program's start: neither it nor anything it links names it.
        dynamic = subprocess.run(["readelf", "-d", w.app_path], capture_output=True, text=True,
                                 check=True).stdout
        needed = re.findall(r"\(NEEDED\).*\[(.+)\]", dynamic)
        self.assertIn("libQt6Widgets.so.6", needed)
        self.assertEqual([name for name in needed if "libcurl" in name], [])
        at_start = load_time_libraries(w.app_path)
        self.assertTrue(any("libQt6Core" in name for name in at_start), at_start)
        self.assertEqual([name for name in at_start if "libcurl" in name], [])

        # The returning user's list still comes from the service...
        first = w.account_tracks()[0]["title"]
        w.wait_row(first)
        self.assertTrue(any("/libcurl" in m for m in mapped_files(w.program.pid)))
        # ...through a library loaded once the window had its frame; the
        # media keys' name on the bus and the hidden section screens came
        # then too.
        times = stages(w.log_lines())
        later = ("network library loaded", "desktop controls published", "section screens built")
        self.assertIn("first paint", times)
        for stage in later:
            self.assertIn(stage, times)
            self.assertGreater(times[stage], times["first paint"], stage)
        self.assertEqual(w.mpris()["PlaybackStatus"], "Stopped")

    def test_the_page_keeps_its_browser_data_out_of_the_documents_folder(self):
        w = self.start(program=False)
        # An earlier version's profile in the documents folder goes at start.
        old = w.home / "web" / "Local Storage"
        old.mkdir(parents=True)
        (old / "000003.log").write_bytes(b"x" * 4096)
        w.start_program()
        w.tap_node(w.wait_find(role="text", name="Логин", timeout=30))
        # The page is another program's, over the player's window.
        helpers = children_named(w.program.pid, "plastinka-signi")
        self.assertEqual(len(helpers), 1, helpers)
        w.type("demo")
        w.tap_node(w.wait_find(role="password text", name="Пароль"))
        w.type("plastinka")
        w.tap_node(w.wait_find(role="push button", name="Разрешить"))
        first = w.account_tracks()[0]["title"]
        w.wait_row(first, timeout=30)
        w.wait_for(lambda: not children_named(w.program.pid, "plastinka-signi"), timeout=10,
                   what="the page's program gone")

        # The browser profile is in the user's cache directory; the documents
        # folder holds the player's own files only.
        profile = w.dir / "user" / "cache" / "plastinka" / "web"
        self.assertTrue(profile.is_dir())
        # It keeps the service's session for a later page.
        self.assertIn(b"plastinka_session", (profile / "Cookies").read_bytes())
        own = [p for p in w.home.rglob("*")]
        self.assertTrue(all(p.is_file() and (p.suffix in (".mp3", ".json")
                                             or p.name == "settings.plist") for p in own),
                        sorted(str(p.relative_to(w.home)) for p in own))
        self.assertFalse((w.home / "web").exists())

        w.tap(*SETTINGS_BUTTON)
        w.wait_find(role="tool bar", name="Настройки")
        space = w.wait_for(lambda: w.find(role="label", name=SPACE), timeout=10,
                           what="the space line")
        self.assertEqual(SPACE.match(space.name).group(1),
                         size_text(sum(p.stat().st_size for p in own)))

        # Signing out forgets the page's cookies too.
        w.tap_node(w.find(role="push button", name=re.compile("^Выйти из ")))
        sheet = w.wait_find(role="dialog", name="Вы уверены?")
        w.tap_node(w.find(role="push button", name=re.compile("^Выйти из "), within=sheet))
        w.wait_find(role="text", name="Логин", timeout=30)
        self.assertFalse((profile / "Cookies").exists() and
                         b"plastinka_session" in (profile / "Cookies").read_bytes())


if __name__ == "__main__":
    main()
