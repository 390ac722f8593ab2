"""Faults of the service as a user meets them through the window: a service
that answers too late for everything at once, and broken answers to the
requests a user makes most. The window keeps answering all along, nothing
crashes, the list the user had stays, and no file is half-written."""

import json
import re
import time

from gi.repository import GLib

from driver import TestCase, main

SEARCH_BUTTON = (103, 23)
SETTINGS_BUTTON = (283, 23)
ROW_BUTTON_X = 293  # a main-list row's button
READ_LIMIT = 0.2    # seconds an accessibility read may take


def window_read_seconds(w):
    """How long one accessibility read of the window takes: its name, read
    from the program, which answers on its main thread."""
    ref = w._window
    started = time.monotonic()
    w._a11y.call(ref[0], ref[1], "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))
    return time.monotonic() - started


class Responsiveness:
    """Samples the window's read time while a fault lasts."""

    def __init__(self, w):
        self.w = w
        self.slow = []
        self.samples = 0
        self.slowest = 0.0

    def watch(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.sample()
            time.sleep(0.05)

    def until(self, predicate, timeout, what):
        """Samples until `predicate` holds; its value."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.sample()
            found = predicate()
            if found:
                return found
            time.sleep(0.05)
        raise TimeoutError(f"waited {timeout} s for {what}")

    def sample(self):
        took = window_read_seconds(self.w)
        self.samples += 1
        self.slowest = max(self.slowest, took)
        if took > READ_LIMIT:
            # A busy machine can delay one read; a blocked main thread delays
            # the next one too.
            again = window_read_seconds(self.w)
            if again > READ_LIMIT:
                self.slow.append((took, again))

    def check(self, test):
        print(f"e2e: {self.samples} window reads during the faults, the slowest "
              f"{self.slowest * 1000:.1f} ms", flush=True)
        test.assertGreater(self.samples, 0)
        test.assertEqual(self.slow, [], "the window did not answer within 200 ms")


class Faults(TestCase):
    deadline = 150

    def offline_aids(self, w):
        path = w.home / "offline.json"
        return [r["aid"] for r in json.loads(path.read_text("utf-8"))] if path.exists() else []

    def keep_downloaded(self, w, records):
        (w.home / "offline.json").write_text(json.dumps(records, ensure_ascii=False))

    def test_a_service_too_late_for_everything_leaves_the_window_answering(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        w.wait_for(lambda: tracks[0]["title"] in w.shown_titles(), timeout=15,
                   what="the list")
        idle = min(window_read_seconds(w) for _ in range(5))
        print(f"e2e: idle window read {idle * 1000:.1f} ms")

        for path in ("/method/", "/audio/", "/photo/"):
            w.add_fault({"path": path, "times": -1, "delay_ms": 11000})
        mark = w.log_mark()
        watch = Responsiveness(w)
        # A download, a track to play, the settings screen's photo and a
        # search: every kind of request is out and late at once.
        label = w.wait_row(tracks[0]["title"])
        w.tap(ROW_BUTTON_X, label.y - 6 + 23)
        w.wait_find(name="Загружаем трек...", timeout=5)
        w.tap(150, w.wait_row(tracks[1]["title"]).y + 10)
        watch.watch(1.5)
        w.tap(*SETTINGS_BUTTON)
        w.wait_find(role="push button", name=re.compile("^Выйти из "), timeout=5)
        watch.watch(1.0)
        self.leave(w, "Настройки")
        watch.watch(0.5)
        w.tap(*SEARCH_BUTTON)
        w.wait_find(role="text", name="Поиск", timeout=5)
        w.type("Кино")
        w.key("Return")
        # The download times out after 10 s, and so does every method.
        watch.until(lambda: w.find(name="Error download file "), 15, "the download's error")
        w.wait_log(re.compile(r"Error Code: -1001 - "), since=mark, timeout=10)
        watch.watch(3.0)
        watch.check(self)
        self.assertIsNone(w.program_exit_code())

        # Nothing was written for the late download; the list came back when
        # the search screen was left, once the service answered again.
        self.assertEqual(list(w.home.glob("*.mp3")), [])
        self.assertEqual(self.offline_aids(w), [])
        self.assertEqual(list(w.home.glob(".*.part-*")), [])
        w.clear_faults()
        self.leave(w, "Поиск")
        w.wait_for(lambda: tracks[0]["title"] in w.shown_titles(), timeout=15,
                   what="the list after the fault")
        self.screenshot_for_review(w, "faults-after-timeouts.png")

    def test_broken_answers_keep_what_the_user_had(self):
        w = self.start(returning_user=True, program=False)
        tracks = w.account_tracks()
        w.reset_service()  # forget the test's own request
        kept = [dict(tracks[5], title="Сохранённая запись")]
        self.keep_downloaded(w, kept)

        # The sign-in check fails: the downloaded list stays, nothing more
        # is asked.
        w.add_fault({"path": "/method/getProfiles", "times": 1, "status": 500})
        w.start_program()
        w.wait_log(re.compile(r"Error Code: -1011 - "), timeout=15)
        w.wait_for(lambda: "Сохранённая запись" in w.shown_titles(), timeout=10,
                   what="the downloaded list")
        self.assertEqual(w.requests("/method/audio.get"), [])
        w.kill_program()

        # The list's answer is not JSON: the downloaded list stays shown.
        w.reset_service()
        w.add_fault({"path": "/method/audio.get", "times": 1, "not_json": True})
        w.start_program()
        w.wait_for(lambda: w.requests("/method/audio.get"), timeout=15, what="the list request")
        watch = Responsiveness(w)
        watch.watch(1.0)
        self.assertIn("Сохранённая запись", w.shown_titles())
        self.assertNotIn(tracks[0]["title"], w.shown_titles())
        w.kill_program()

        # Back to normal; then a cut download body and a dropped stream.
        w.reset_service()
        w.start_program()
        w.wait_for(lambda: tracks[0]["title"] in w.shown_titles(), timeout=15,
                   what="the account's list")
        target = tracks[2]
        w.add_fault({"path": f"/audio/{target['aid']}.mp3", "times": 1, "cut_after": 5000})
        w.tap(ROW_BUTTON_X, w.wait_row(target["title"]).y - 6 + 23)
        w.wait_find(name="Error download file ", timeout=15)
        self.assertFalse((w.home / f"{target['aid']}.mp3").exists())
        self.assertEqual(self.offline_aids(w), [kept[0]["aid"]])

        mark = w.log_mark()
        played = tracks[3]
        w.add_fault({"path": f"/audio/{played['aid']}.mp3", "times": -1, "drop_after": 2000})
        w.tap(150, w.wait_row(played["title"]).y + 10)
        watch.watch(3.0)

        # Search answers 404: logged, the screen stays usable.
        # (Opening the screen searches again for what the bar holds.)
        w.add_fault({"path": "/method/audio.search", "times": -1, "status": 404})
        w.tap(*SEARCH_BUTTON)
        w.wait_find(role="text", name="Поиск", timeout=5)
        w.type("Road")
        w.key("Return")
        w.wait_for(lambda: any(r["query"].startswith("q=Road&")
                               for r in w.requests("/method/audio.search")),
                   timeout=10, what="the typed query at the service")
        w.wait_for(lambda: len(w.log_since(mark)) and sum(
            "Error Code: -1011 - " in line for line in w.log_since(mark)) >= 2,
            timeout=10, what="both searches' errors logged")
        watch.watch(0.5)
        found = w.wait_find(role="list", name="Найденные записи")
        self.assertEqual(w.find_all(role="list item", within=found), [])
        w.clear_faults()

        # The settings screen's photo request gets HTML: the space line is
        # still written, the error logged.
        self.leave(w, "Поиск")
        mark = w.log_mark()
        w.add_fault({"path": "/method/users.get", "times": 1, "content_type": "text/html"})
        w.tap(*SETTINGS_BUTTON)
        w.wait_find(role="label", name=re.compile(r"^Занято: .*Доступно: "), timeout=5)
        w.wait_log(re.compile(r"Error Code: -1016 - "), since=mark, timeout=10)
        watch.check(self)
        w.wait_for(lambda: w.find(role="tool bar", name="Настройки").x == 0, timeout=5,
                   what="the settings screen in place")
        self.screenshot_for_review(w, "faults-settings-after-photo-fault.png")
        self.assertIsNone(w.program_exit_code())
        self.assertEqual(list(w.home.glob(".*.part-*")), [])

    def leave(self, w, title):
        """Taps the screen's "Назад" and waits until it has slid away."""
        w.tap_node(w.wait_find(name="Назад"))
        w.wait_for(lambda: w.find(role="tool bar", name=title) is None, timeout=5,
                   what=f"the screen {title!r} gone")


if __name__ == "__main__":
    main()
