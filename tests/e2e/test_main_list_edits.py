"""The main list changed by hand: pulled down it asks the service again and
shows what was added meanwhile; a row swiped away in the account's list is
deleted at the service, and one swiped away in the downloaded list loses only
its file and its entry, with nothing asked of the service."""

import json

from driver import TestCase, main

LIST_X = 140
NEW_TITLE = "Track 0 - Take 0"  # the first recording the service's populate adds


class MainListEdits(TestCase):
    deadline = 120

    def row_label(self, w, title):
        # Above the row the raised panel would cover: a swipe there reaches it.
        return w.wait_row(title, bottom=376, role="label", timeout=15)

    def swipe_delete(self, w, title):
        """Swipes the row to the left and presses the button it offers."""
        label = self.row_label(w, title)
        w.drag(250, label.y + 10, 60, label.y + 10, seconds=0.3)
        button = w.wait_find(role="push button", name="Удалить")
        self.assertAlmostEqual(button.y, label.y + 4, delta=12)  # on that row
        w.tap_node(button)
        w.wait_for(lambda: title not in w.shown_titles(role="label"), timeout=10,
                   what=f"{title!r} gone from the list")

    def test_pulling_the_list_down_shows_what_was_added_meanwhile(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        self.row_label(w, tracks[0]["title"])
        asked = len(w.requests(path_prefix="/method/audio.get"))
        # The start asked once (the other request is this test's own).
        self.assertEqual(asked, 2, w.requests(path_prefix="/method/audio.get"))
        w.populate(user_id=1, count=1)

        # A slow pull past the header's height, then let go.
        w.drag(LIST_X, 80, LIST_X, 330, seconds=1.2, steps=24)
        w.wait_for(lambda: len(w.requests(path_prefix="/method/audio.get")) > asked,
                   timeout=10, what="a new audio.get")
        self.assertTrue(w.requests(path_prefix="/method/audio.get")[-1]["query"]
                        .startswith("uid=1&access_token="))
        # The header goes back once the list is loaded: the first row at the top.
        w.wait_for(lambda: self.row_label(w, tracks[0]["title"]).y < 60, timeout=10,
                   what="the header closed")

        # The recording added at the service is now the list's last row.
        for _ in range(30):
            if NEW_TITLE in w.shown_titles(role="label"):
                break
            w.scroll(LIST_X, 220, clicks=-3)
        self.assertIn(NEW_TITLE, w.shown_titles(role="label"))

    def test_a_row_deleted_in_the_account_list_is_deleted_at_the_service(self):
        w = self.start(returning_user=True)
        victim = w.account_tracks()[2]
        self.swipe_delete(w, victim["title"])
        deletes = w.requests(path_prefix="/method/audio.delete")
        self.assertEqual(len(deletes), 1, deletes)
        self.assertTrue(deletes[0]["query"].startswith(f"aid={victim['aid']}&oid=1&"),
                        deletes[0]["query"])
        w.wait_for(lambda: victim["aid"] not in [t["aid"] for t in w.account_tracks()],
                   timeout=5, what="the recording gone at the service")
        # The list was fetched again and still lacks it.
        w.wait_for(lambda: len(w.requests(path_prefix="/method/audio.get")) >= 2, timeout=10,
                   what="the list asked for again")
        self.assertNotIn(victim["title"], w.shown_titles(role="label"))

    def test_a_row_deleted_in_the_downloaded_list_loses_only_its_file(self):
        w = self.start(returning_user=True, program=False)
        tracks = w.account_tracks()
        kept, victim = tracks[0], tracks[1]
        for track in (kept, victim):
            (w.home / f"{track['aid']}.mp3").write_bytes(w.fetch(track["url"]))
        (w.home / "offline.json").write_text(json.dumps([kept, victim], ensure_ascii=False))
        w.start_program()
        self.row_label(w, tracks[5]["title"])  # the account's list is up

        # Playlists → "Закачанные": the main list shows the downloaded ones.
        w.tap_node(w.wait_find(role="push button", name="Плейлисты"))
        w.tap_node(w.wait_find(name="Закачанные"))
        w.wait_for(lambda: tracks[5]["title"] not in w.shown_titles(role="label")
                   and victim["title"] in w.shown_titles(role="label"),
                   timeout=10, what="the downloaded list")
        mark = len(w.requests(path_prefix="/method/"))
        self.swipe_delete(w, victim["title"])
        self.screenshot_for_review(w, "downloaded-list-after-delete.png")

        self.assertFalse((w.home / f"{victim['aid']}.mp3").exists())
        self.assertTrue((w.home / f"{kept['aid']}.mp3").exists())
        entries = json.loads((w.home / "offline.json").read_text("utf-8"))
        self.assertEqual([e["aid"] for e in entries], [kept["aid"]])
        self.assertIn(kept["title"], w.shown_titles(role="label"))
        # Nothing was asked of the service, and the recording is still there.
        self.assertEqual(w.requests(path_prefix="/method/")[mark:], [])
        self.assertIn(victim["aid"], [t["aid"] for t in w.account_tracks()])


if __name__ == "__main__":
    main()
