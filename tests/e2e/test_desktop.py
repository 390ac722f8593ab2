"""The player as a desktop window: its title names the track that plays, and
the keys a desktop player's users reach for work without the mouse — Space
plays and pauses (but types a space in a text field), Ctrl+F opens search,
Escape goes back from the screen on top, whichever part has the keyboard."""

from driver import TestCase, main

PLAYLISTS_BUTTON = (163, 23)
DOWNLOADS_BUTTON = (223, 23)


class Desktop(TestCase):
    deadline = 150

    def status(self, w):
        return w.mpris()["PlaybackStatus"]

    def wait_status(self, w, status):
        w.wait_for(lambda: self.status(w) == status, timeout=15, what=f"MPRIS {status}")

    def wait_title(self, w, title):
        w.wait_for(lambda: w.window_title() == title, timeout=15,
                   what=f"the window title {title!r} (it is {w.window_title()!r})")

    def bar(self, w, title):
        """The navigation bar titled `title` when it lies over the window."""
        for node in w.find_all(role="tool bar", name=title):
            if node.x == 0 and node.y == 0:
                return node
        return None

    def wait_screen(self, w, title, shown=True):
        """Waits for the screen to lie over the window, or to have slid
        wholly out of it (taps meanwhile would land on it)."""
        if shown:
            w.wait_for(lambda: self.bar(w, title), timeout=5, what=f"the screen {title!r}")
        else:
            w.wait_for(lambda: not w.find_all(role="tool bar", name=title), timeout=5,
                       what=f"the screen {title!r} gone")

    def test_title_follows_the_track_and_the_keys_work_without_the_mouse(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        first, second = tracks[0], tracks[1]
        w.wait_for(lambda: w.find(name=first["title"]), timeout=15, what="the first row")
        self.assertEqual(w.window_title(), "Plastinka")

        # Space with nothing playing starts the first row; the title names it.
        w.key("space")
        self.wait_title(w, f"{first['artist']} — {first['title']} · Plastinka")
        self.wait_status(w, "Playing")
        w.key("space")
        self.wait_status(w, "Paused")
        # Paused, the track is still the current one.
        self.assertEqual(w.window_title(), f"{first['artist']} — {first['title']} · Plastinka")
        w.key("space")
        self.wait_status(w, "Playing")

        # The next track, from the desktop: the title follows.
        w.mpris_call("Next")
        self.wait_title(w, f"{second['artist']} — {second['title']} · Plastinka")

        # Ctrl+F opens search with the keyboard in its bar: a space typed
        # there is text, not a pause.
        w.key("ctrl+f")
        self.wait_screen(w, "Поиск")
        w.type("Port Zero")
        w.wait_for(lambda: w.find(role="text", text="Port Zero"), timeout=5,
                   what="the typed query with its space")
        self.assertEqual(self.status(w), "Playing")
        w.key("Escape")
        self.wait_screen(w, "Поиск", shown=False)

        # Escape goes back one screen at a time, from the one on top: the
        # playlist over the playlists screen (which still has the keyboard),
        # then the playlists screen.
        w.tap(*PLAYLISTS_BUTTON)
        self.wait_screen(w, "Плейлисты")
        album = w.wait_find(name="Любимое")
        w.tap(60, album.center[1])
        self.wait_screen(w, "Любимое")
        w.key("Escape")
        self.wait_screen(w, "Любимое", shown=False)
        self.wait_screen(w, "Плейлисты")
        w.key("Escape")
        self.wait_screen(w, "Плейлисты", shown=False)

        # Over another section Ctrl+F does not open search; Escape still
        # leaves the section after a click on the player panel took the
        # pointer there.
        w.tap(*DOWNLOADS_BUTTON)
        self.wait_screen(w, "Кэш")
        w.key("ctrl+f")
        w.tap(128, 420)  # the panel between two buttons: no control there
        w.key("Escape")
        self.wait_screen(w, "Кэш", shown=False)
        self.assertIsNone(self.bar(w, "Поиск"))
        self.assertEqual(self.status(w), "Playing")

        # A track that cannot start (its stream unreachable, nothing
        # downloaded) leaves no track current: the title is the program's.
        w.set_network(False)
        w.mpris_call("Next")
        self.wait_title(w, "Plastinka")
        self.wait_status(w, "Stopped")


if __name__ == "__main__":
    main()
