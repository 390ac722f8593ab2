"""A blind user's session with the real Orca screen reader, by keyboard alone:
Orca runs inside the test's display and accessibility bus, and what it
presents is read from its debug log (its "SPEECH OUTPUT" lines; the speech
itself goes through speech-dispatcher to no sound card). At each step the test
asserts what Orca said, and that it said nothing of a screen that is covered
or gone."""

import re
import shutil
import time

from driver import TestCase, main

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*)'")
QUERY = "Кино"


class OrcaJourney(TestCase):
    deadline = 240

    def start_orca(self, w):
        self.orca_log = w.dir / "orca-debug.out"
        prefs = w.dir / "orca-prefs"
        prefs.mkdir()
        w.spawn(["orca", "--replace", "--user-prefs", prefs, "--debug-file", self.orca_log],
                log_name="orca.log")
        # Orca greets once it listens to the desktop's events.
        w.wait_for(lambda: self.said_since(0), timeout=60, what="Orca speaking")
        time.sleep(1.0)

    def spoken(self):
        try:
            text = self.orca_log.read_text(errors="replace")
        except FileNotFoundError:
            return []
        return SPOKEN.findall(text)

    def said_since(self, mark):
        return self.spoken()[mark:]

    def mark(self):
        return len(self.spoken())

    def wait_said(self, pattern, since, timeout=10.0, what=None):
        """The first thing Orca said after `since` that matches `pattern`."""
        wanted = re.compile(pattern)

        def found():
            return next((s for s in self.said_since(since) if wanted.search(s)), None)
        return self.w.wait_for(found, timeout=timeout,
                               what=what or f"Orca saying {pattern!r}; it said "
                               f"{self.said_since(since)!r}")

    def tab_until(self, pattern, key="Tab", presses=25):
        """Presses `key` until Orca presents something matching `pattern`."""
        wanted = re.compile(pattern)
        for _ in range(presses):
            mark = self.mark()
            self.w.key(key)
            deadline = time.monotonic() + 1.5
            while time.monotonic() < deadline:
                said = [s for s in self.said_since(mark) if wanted.search(s)]
                if said:
                    return said[0]
                time.sleep(0.05)
        self.fail(f"{key} never reached {pattern!r}; Orca said {self.spoken()[-30:]!r}")

    def assert_nothing_of(self, since, names, step):
        said = self.said_since(since)
        for name in names:
            self.assertFalse([s for s in said if name in s],
                             f"{step}: Orca presented {name!r} of a covered screen: {said!r}")

    def test_a_keyboard_only_session_as_orca_presents_it(self):
        if not shutil.which("orca"):
            self.skipTest("orca is not installed (scripts/setup installs it)")
        self.w = w = self.start(returning_user=True)
        w.wait_find(role="list item", timeout=15)
        self.start_orca(w)

        # The window gets the keyboard: Orca names it by its title.
        mark = self.mark()
        w.key("shift")  # xdotool gives the window the keyboard first
        said = self.wait_said(r"Plastinka", mark, what="the window's title")
        print(f"e2e: orca: window: {said!r}")

        # Tab to "Поиск", Return: the search screen, its bar, and the count.
        said = self.tab_until(r"Поиск")
        print(f"e2e: orca: tab: {said!r}")
        self.screenshot_for_review(w, "focus-main-search-button.png")
        mark = self.mark()
        w.key("Return")
        said = self.wait_said(r"Строка поиска|Поиск", mark, what="the search screen")
        print(f"e2e: orca: search screen: {said!r}")
        w.type(QUERY)
        mark = self.mark()
        w.key("Return")
        found = self.wait_said(r"Найдено \d+", mark, what="the count of found tracks")
        print(f"e2e: orca: search answer: {found!r}")
        self.assertNotEqual(found, "Найдено 0", "the query finds the demo library's tracks")
        self.assert_nothing_of(mark, ["Мои аудиозаписи"], "search")

        # Into the found list; Down to a result and Return: it plays, and
        # Orca hears the track that starts.
        row = self.tab_until(r"Найденные записи|, ")
        print(f"e2e: orca: found list: {row!r}")
        mark = self.mark()
        w.key("Down")
        row = self.wait_said(r", ", mark, what="the next found row")
        print(f"e2e: orca: down: {row!r}")
        self.screenshot_for_review(w, "focus-search-row.png")
        mark = self.mark()
        w.key("Return")
        started = self.wait_said(r" — ", mark, timeout=20, what="the started track announced")
        print(f"e2e: orca: track started: {started!r}")
        artist, title = started.split(" — ", 1)
        self.assertIn(title.split(" notification")[0].strip(), row)

        # Escape: back on the main screen where the keyboard was, and the
        # search screen's parts are not presented any more.
        mark = self.mark()
        w.key("Escape")
        back = self.wait_said(r"Поиск", mark, what="the keyboard back on the search button")
        print(f"e2e: orca: escape: {back!r}")
        time.sleep(0.6)
        self.assert_nothing_of(mark, ["Найденные записи", "Строка поиска"], "escape")

        # Tab to the panel's play button; Space pauses, and the button is
        # named for what it will do now.
        said = self.tab_until(r"Пауза")
        print(f"e2e: orca: play button: {said!r}")
        self.screenshot_for_review(w, "focus-panel-play-button.png")
        mark = self.mark()
        w.key("space")
        said = self.wait_said(r"Воспроизвести", mark, what="the play button renamed")
        print(f"e2e: orca: space: {said!r}")
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Paused", timeout=5, what="paused")

        # "Кэш" and "Настройки" by keyboard, and back with Escape.
        for button, inside in (("Кэш", r"Кэш|Закачанные"), ("Настройки", r"Настройки")):
            said = self.tab_until(rf"^{button}\b|{button} push button", key="shift+Tab")
            print(f"e2e: orca: {button} button: {said!r}")
            mark = self.mark()
            w.key("Return")
            said = self.wait_said(inside, mark, what=f"the {button} screen")
            print(f"e2e: orca: {button} screen: {said!r}")
            time.sleep(0.5)
            said = self.tab_until(r".")
            print(f"e2e: orca: {button} tab: {said!r}")
            self.screenshot_for_review(w, f"focus-{button}.png")
            # The panel stays over every screen; the main list does not.
            self.assert_nothing_of(mark, ["Мои аудиозаписи"], button)
            mark = self.mark()
            w.key("Escape")
            said = self.wait_said(button, mark, what=f"back on the {button} button")
            print(f"e2e: orca: {button} escape: {said!r}")
        self.assertIsNone(w.program_exit_code())


if __name__ == "__main__":
    main()
