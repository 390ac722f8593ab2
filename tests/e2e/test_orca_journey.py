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

SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'")
QUERY = "Северное"
# What Orca says of the keys themselves.
KEY_ECHOES = {"tab", "left shift", "shift", "return", "space", "escape", "down"}


def depth(node):
    count = 0
    while node.parent is not None:
        count, node = count + 1, node.parent
    return count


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

    orca_holds_back = True

    def woken(self, found):
        """Wakes Orca until `found` holds or a few tries have passed."""
        for _ in range(4):
            if found():
                break
            self.wake()
        return True

    def mark(self):
        return len(self.spoken())

    def wait_said(self, pattern, since, timeout=10.0, what=None):
        """The first thing Orca said after `since` that matches `pattern`."""
        wanted = re.compile(pattern)

        def found():
            return next((s for s in self.said_since(since) if wanted.search(s)), None)
        try:
            return self.w.wait_for(found, timeout=timeout, what=what or f"Orca saying {pattern!r}",
                                   interval=0.5) if self.woken(found) else None
        except TimeoutError as error:
            raise AssertionError(f"{error}; Orca said {self.said_since(since)!r}, before that "
                                 f"{self.spoken()[max(0, since - 8):since]!r}") from None

    def settle(self, quiet=1.0, longest=15.0):
        """Waits until Orca has been idle for `quiet` seconds: until its debug
        log, where it writes every event it takes in, stops growing. (It may
        think for seconds before it speaks on a busy machine.)"""
        deadline = time.monotonic() + longest
        size, since = -1, time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.orca_log.stat().st_size if self.orca_log.exists() else 0
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return

    def focused(self):
        """The element that has the keyboard, as AT-SPI tells it."""
        tree = self.w.tree()
        # A list's row reads as focused inside its focused list: the deepest.
        found = [n for n in tree.walk() if "focused" in n.states] if tree else []
        return max(found, key=depth) if found else None

    def steady_focus(self, still=0.3, longest=5.0):
        """The focused element once two readings `still` seconds apart agree.
        On a busy machine AT-SPI can report the move in steps (a row's list
        still focused after the row has let go), and a reading in between
        names neither where the keyboard was nor where it went."""
        deadline = time.monotonic() + longest
        node = self.focused()
        while time.monotonic() < deadline:
            time.sleep(still)
            again = self.focused()
            if node is not None and again is not None and again.ref == node.ref:
                return again
            node = again
        return node

    def wake(self):
        """Lets Orca have its say of the last key. Here Orca presents an
        event only once a later one reaches it: a Shift press, which does
        nothing in the player, brings out what it holds back."""
        self.settle()
        if self.orca_holds_back:
            self.w.key("shift")
            self.settle()

    def tab_until(self, name, key="Tab", presses=25):
        """Presses `key` until the element named `name` (a pattern) has the
        keyboard, then returns what Orca said of it. Where the keyboard is
        is read from AT-SPI; Orca, slower, must present it all the same."""
        wanted = re.compile(name)
        mark = self.mark()
        for _ in range(presses):
            before = self.focused()
            self.w.key(key)
            self.w.wait_for(
                lambda: (n := self.focused()) is not None
                and (before is None or n.ref != before.ref) and n,
                timeout=5, what=f"the keyboard moving on {key}")
            node = self.steady_focus()
            if node is not None and wanted.search(node.name or ""):
                return self.wait_said(re.escape(node.name), mark, what=f"Orca presenting {node}")
        self.fail(f"{key} never reached {name!r}; Orca said {self.said_since(mark)!r}")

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
        # The window has the keyboard before Orca starts (xdotool gives it
        # the X focus with a key): its first control takes it.
        w.key("shift")
        first = w.wait_for(self.focused, timeout=5, what="the window's first control focused")
        self.assertEqual(first.name, "Поиск")
        self.start_orca(w)

        # The window has the keyboard: Orca names it by its title, with its
        # role.
        said = self.wait_said(r"^Plastinka frame", 0, what="the window's title and role")
        print(f"e2e: orca: window: {said!r}")

        # Tab round the main screen (its bar, its list, the panel) back to
        # "Поиск".
        said = self.tab_until(r", в сети$")
        print(f"e2e: orca: tab into the list: {said!r}")
        said = self.tab_until(r"^Поиск$")
        print(f"e2e: orca: tab round to: {said!r}")
        self.screenshot_for_review(w, "focus-main-search-button.png")
        # Return: the search screen, its bar, and the count.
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
        count = int(re.search(r"Найдено (\d+)", found).group(1))
        self.assertGreater(count, 0, "the query finds the demo library's tracks")
        self.assert_nothing_of(mark, ["Мои аудиозаписи"], "search")

        # Into the found list; Down to a result and Return: it plays, and
        # Orca hears the track that starts.
        row = self.tab_until(r", ")
        print(f"e2e: orca: found list: {row!r}")
        if count > 1:
            mark = self.mark()
            w.key("Down")
            row = self.wait_said(r", ", mark, what="the next found row")
            print(f"e2e: orca: down: {row!r}")
        self.screenshot_for_review(w, "focus-search-row.png")
        mark = self.mark()
        w.key("Return")
        started = self.wait_said(r" — ", mark, timeout=20, what="the started track announced")
        print(f"e2e: orca: track started: {started!r}")
        artist, title = started.removeprefix("notification ").rstrip(".").split(" — ", 1)
        self.assertTrue(row.startswith(f"{title}, {artist}"), (row, started))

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
        said = self.tab_until(r"^Пауза$")
        print(f"e2e: orca: play button: {said!r}")
        self.screenshot_for_review(w, "focus-panel-play-button.png")
        w.key("space")
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Paused", timeout=5, what="paused")
        w.wait_for(lambda: (n := self.focused()) and n.name == "Воспроизвести", timeout=5,
                   what="the play button renamed")
        # Orca keeps quiet when the focused button's name changes; asked
        # where the user is (keypad Enter), it reads the new name.
        # Orca may not have taken in the new name at the first asking.
        mark = self.mark()
        for _ in range(3):
            w.key("KP_Enter")
            self.wake()
            if [s for s in self.said_since(mark) if "Воспроизвести" in s]:
                break
        said = self.wait_said(r"Воспроизвести", mark, what="Orca reading the play button's name")
        print(f"e2e: orca: space, then where am I: {said!r}")

        # "Кэш" and "Настройки" by keyboard, and back with Escape.
        for button, inside in (("Кэш", r"Кэш|Закачанные"), ("Настройки", r"Настройки")):
            said = self.tab_until(rf"^{button}$", key="shift+Tab")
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
