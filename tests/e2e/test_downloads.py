"""Downloads as a user meets them: the row button starts one, the "Кэш" screen
and the badge show what runs and how far, a finished track plays from its
file with the network off, a failed one can be asked for again, and killing
the program at any moment leaves no partial MP3 and an offline.json that
reads back whole."""

import json
import re
import time

from driver import TestCase, aid_pitch, main, same_pitch

PERCENT = re.compile(r"^\d+ %$")
DOWNLOADS_BUTTON = (223, 23)  # the top bar's downloads button
ROW_BUTTON_X = 293            # a track row's button, 270 + 46 / 2


class Downloads(TestCase):
    deadline = 240

    def tap_row_button(self, w, track):
        label = w.wait_row(track["title"])
        row_top = label.y - 6
        w.tap(ROW_BUTTON_X, row_top + 23)

    def percentages(self, w):
        return [t.text for t in w.texts() if PERCENT.match(t.text)]

    def badge(self, w):
        """The badge's text over the downloads button, or None when hidden."""
        for t in w.texts():
            if t.y < 30 and 200 <= t.x <= 270 and t.text.isdigit():
                return t.text
        return None

    def offline_aids(self, w):
        path = w.home / "offline.json"
        if not path.exists():
            return []
        return [record["aid"] for record in json.loads(path.read_text("utf-8"))]

    def mp3_files(self, w):
        return sorted(p.name for p in w.home.glob("*.mp3"))

    def test_two_downloads_show_on_the_cache_screen_then_play_offline(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        first, second = tracks[0], tracks[1]
        # The service answers late, so both downloads are seen running: late
        # enough that the first is still running when the Кэш screen shows,
        # after two taps and a slide on a machine busy with other tests.
        for track in (first, second):
            w.add_fault({"path": f"/audio/{track['aid']}.mp3", "times": -1, "delay_ms": 8000})

        self.tap_row_button(w, first)
        w.wait_find(name="Загружаем трек...", timeout=5)
        self.tap_row_button(w, second)
        w.wait_for(lambda: self.badge(w) == "2", timeout=5, what="the badge counting two")
        w.tap(*DOWNLOADS_BUTTON)
        w.wait_find(name="Кэш", timeout=5)
        w.wait_for(lambda: len(self.percentages(w)) == 2, timeout=5, what="two rows")
        for track in (first, second):
            titles = [n for n in w.find_all(name=track["title"]) if n.y >= 46]
            self.assertTrue(titles, f"no row shows {track['title']!r}")
        # The screen covers the top bar: its badge is not read out.
        self.assertIsNone(self.badge(w))
        self.screenshot_for_review(w, "cache-two-downloads.png")

        w.wait_for(lambda: len(self.percentages(w)) == 1, timeout=15, what="one row left")
        w.wait_for(lambda: not self.percentages(w), timeout=15, what="no row left")

        for track in (first, second):
            self.assertEqual((w.home / f"{track['aid']}.mp3").read_bytes(), w.fetch(track["url"]))
        self.assertEqual(sorted(self.offline_aids(w)), sorted([first["aid"], second["aid"]]))

        # Back, network off: the downloaded list shows, and a track plays
        # from its file.
        w.tap_node(w.wait_find(name="Назад"))
        w.wait_find(role="push button", name="Кэш")
        w.wait_for(lambda: self.badge(w) is None, timeout=5, what="the badge hidden")
        w.clear_faults()
        w.set_network(False)
        # The list switches to the downloaded one 2 s after the loss: wait
        # until no recording that was not downloaded is shown.
        kept_titles = {first["title"], second["title"]}
        others = {t["title"] for t in w.account_tracks()} - kept_titles
        w.wait_for(lambda: not ({t.text for t in w.texts() if 46 <= t.y < 396} & others),
                   timeout=15, what="the downloaded list after the network went")
        label = w.wait_row(second["title"])
        w.reset_service()
        w.tap(150, label.y + 10)
        w.wait_for(lambda: w.wav.exists() and w.wav_seconds() > 1.6, timeout=20,
                   what="a second and a half of sound")
        self.assertTrue(same_pitch(w.wav_pitch(0.5, 1.5), aid_pitch(second["aid"])),
                        f"played {w.wav_pitch(0.5, 1.5)} Hz, not the tone of aid {second['aid']}")
        # From the file: the stream address was not asked for.
        self.assertEqual(w.requests(path_prefix=f"/audio/{second['aid']}.mp3"), [])

    def test_a_failed_download_shows_the_error_and_can_be_asked_again(self):
        w = self.start(returning_user=True)
        track = w.account_tracks()[2]
        w.add_fault({"path": f"/audio/{track['aid']}.mp3", "times": 1, "status": 404})
        self.tap_row_button(w, track)
        w.wait_find(name="Error download file ", timeout=10)
        w.wait_log("Error Code: ")
        self.assertEqual(self.mp3_files(w), [])
        self.assertEqual(self.offline_aids(w), [])

        # Choosing the track again enables the download button once more.
        self.tap_row_button(w, track)
        w.wait_for(lambda: (w.home / f"{track['aid']}.mp3").exists(), timeout=15,
                   what="the file after the retry")
        self.assertEqual((w.home / f"{track['aid']}.mp3").read_bytes(), w.fetch(track["url"]))
        w.wait_for(lambda: self.offline_aids(w) == [track["aid"]], timeout=5,
                   what="the offline entry")

    def test_killing_the_program_mid_download_leaves_no_partial_file(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        kept = []
        outcome = {}
        # Kill at several moments: before the answer, as it arrives, while the
        # file and the list are written, and after.
        for i, pause in enumerate((0.3, 1.0, 1.05, 1.1, 1.2, 2.5)):
            track = tracks[1 + i]  # rows 1 to 6, all on screen
            w.add_fault({"path": f"/audio/{track['aid']}.mp3", "times": -1, "delay_ms": 1000})
            self.tap_row_button(w, track)
            time.sleep(pause)
            w.kill_program()
            w.clear_faults()

            for name in self.mp3_files(w):
                aid = int(name[:-4])
                source = next(t for t in tracks if t["aid"] == aid)
                self.assertEqual((w.home / name).read_bytes(), w.fetch(source["url"]),
                                 f"{name} is not the whole recording (kill after {pause} s)")
            outcome[pause] = (w.home / f"{track['aid']}.mp3").exists()
            aids = self.offline_aids(w)  # must parse
            self.assertTrue(set(kept) <= set(aids), f"entries lost: {kept} vs {aids}")
            kept = aids
            w.start_program()
            # What a killed download left behind is cleared at the next start.
            w.wait_for(lambda: not list(w.home.glob(".*.part-*")), timeout=10,
                       what="no temporary file")
        # The moments did fall on both sides of the download's end.
        self.assertFalse(outcome[0.3], outcome)
        self.assertTrue(outcome[2.5], outcome)


if __name__ == "__main__":
    main()
