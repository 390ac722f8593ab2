"""Starting again where one left off: the track, its position, shuffle and
the list are kept at every track change, pause, seek and at quit, so that
quitting, kill -9 and an offline restart all come back to the same place,
paused, and Play goes on from there. A track removed meanwhile leaves
nothing selected."""

import json
import time

from driver import TestCase, aid_seconds, main

PLAY = (161, 429)        # the panel's play button (lowered panel at y 396, buttons at y 10)
PLAY_RAISED = (161, 379)
SHUFFLE = (40, 429)      # its mode button
MPRIS_ROOT = "org.mpris.MediaPlayer2"


class Resume(TestCase):
    deadline = 150

    def long_track(self, w, rows=5):
        """Of the first rows, the longest recording (at least 14 s)."""
        track = max(w.account_tracks()[:rows], key=lambda t: aid_seconds(t["aid"]))
        self.assertGreaterEqual(aid_seconds(track["aid"]), 14)
        return track

    def rows_of(self, w, track):
        """The list rows of `track` (a row's name is its title, artist and
        state)."""
        start = f"{track['title']}, {track['artist']}, "
        return [r for r in w.find_all(role="list item") if r.name.startswith(start)]

    def position(self, w):
        return w.mpris()["Position"] / 1e6

    def play_row(self, w, track):
        w.tap(150, w.wait_row(track["title"]).y + 10)
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Playing"
                   and w.mpris()["Metadata"].get("xesam:title") == track["title"],
                   timeout=20, what=f"{track['title']!r} playing")

    def kept(self, w):
        s = w.read_settings()
        return (s.get("place_list_mode"), s.get("place_aid"), s.get("place_position"),
                s.get("shuffle_mode"))

    def quit(self, w):
        w.mpris_call("Quit", interface=MPRIS_ROOT)
        w.wait_for(lambda: w.program_exit_code() is not None, timeout=10, what="the exit")
        self.assertEqual(w.program_exit_code(), 0)

    def assert_restored(self, w, track, seconds):
        """After a start: the track's row selected and in sight, the kept
        position on the slider and the labels, paused on the desktop."""
        row = w.wait_for(lambda: next((r for r in self.rows_of(w, track)
                                       if "selected" in r.states), None),
                         timeout=20, what="the kept track's row selected")
        self.assertTrue(46 <= row.y and row.y + row.h <= 396, "the row is in sight")
        # The times show on the raised panel.
        w.drag(160, 440, 160, 380, seconds=0.3)
        w.wait_for(lambda: (p := w.find(name="Плеер")) and p.y == 346, timeout=5,
                   what="the panel raised")
        label = f"00:{seconds:02d}"
        w.wait_for(lambda: w.find(role="label", name=label), timeout=5,
                   what=f"the elapsed time {label}")
        self.assertEqual(w.find(role="slider").value, seconds)
        mpris = w.mpris()
        self.assertEqual(mpris["PlaybackStatus"], "Paused")
        self.assertEqual(mpris["Metadata"]["xesam:title"], track["title"])
        self.assertAlmostEqual(mpris["Position"] / 1e6, seconds, delta=0.5)

    def assert_goes_on_from(self, w, track, seconds):
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Playing", timeout=15,
                   what="playing again")
        self.assertEqual(w.mpris()["Metadata"]["xesam:title"], track["title"])
        at = self.position(w)
        self.assertGreaterEqual(at, seconds - 0.1, "it starts at the kept position")
        self.assertLess(at, seconds + 3)

    def test_quitting_during_playback_comes_back_paused_at_the_same_place(self):
        w = self.start(returning_user=True)
        track = self.long_track(w)
        w.tap(*SHUFFLE)
        w.wait_find(name="Случайный порядок", description="top_button11.png")
        self.play_row(w, track)
        w.wait_for(lambda: self.position(w) >= 4.2, timeout=10, what="four seconds played")
        self.quit(w)
        mode, aid, position, shuffle = self.kept(w)
        self.assertEqual((mode, aid, shuffle), ("0", str(track["aid"]), "1"))
        self.assertIn(int(position), range(4, 8))
        self.assertEqual(w.home.joinpath("settings.plist").stat().st_mode & 0o777, 0o600)

        w.start_program()
        self.assert_restored(w, track, int(position))
        w.wait_find(name="Случайный порядок", description="top_button11.png")
        self.screenshot_for_review(w, "resume-restored.png")
        # Space goes on from there.
        w.key("space")
        self.assert_goes_on_from(w, track, int(position))

    def test_kill_9_keeps_the_place_of_the_last_pause_or_seek(self):
        w = self.start(returning_user=True)
        track = self.long_track(w)
        self.play_row(w, track)
        self.assertEqual(self.kept(w)[1:3], (str(track["aid"]), "0"))
        # A seek from the desktop is kept.
        w.mpris_call("SetPosition", w.mpris()["Metadata"]["mpris:trackid"], 7_000_000,
                     signature="ox")
        w.wait_for(lambda: self.kept(w)[2] == "7", timeout=5, what="the seek kept")
        # A pause is kept; playing on is not saved by any clock.
        w.wait_for(lambda: self.position(w) >= 8.2, timeout=5, what="a second more")
        w.tap(*PLAY)
        w.wait_for(lambda: self.kept(w)[2] == "8", timeout=5, what="the pause kept")
        w.tap(*PLAY)
        w.wait_for(lambda: self.position(w) >= 10.5, timeout=5, what="playing on")
        self.assertEqual(self.kept(w)[2], "8")
        w.kill_program()

        w.start_program()
        self.assert_restored(w, track, 8)
        # The desktop's Play goes on from there.
        w.mpris_call("Play")
        self.assert_goes_on_from(w, track, 8)

    def test_a_track_removed_at_the_service_meanwhile_leaves_nothing_selected(self):
        w = self.start(returning_user=True)
        track = self.long_track(w)
        self.play_row(w, track)
        w.wait_for(lambda: self.position(w) >= 2.2, timeout=10, what="two seconds played")
        self.quit(w)
        self.assertEqual(self.kept(w)[1], str(track["aid"]))
        answer = w.service_get("/method/audio.delete", aid=track["aid"], oid=1,
                               access_token=w.token())
        self.assertIn("response", answer)
        self.assertNotIn(track["aid"], [t["aid"] for t in w.account_tracks()])

        mark = w.log_mark()
        w.start_program()
        w.wait_log(f"the kept track {track['aid']} is not in the list", since=mark, timeout=15)
        first = w.account_tracks()[0]
        w.wait_row(first["title"])
        self.assertEqual([r.name for r in w.find_all(role="list item")
                          if "selected" in r.states], [])
        self.assertEqual(self.rows_of(w, track), [])
        self.assertNotEqual(w.mpris()["PlaybackStatus"], "Paused")
        w.drag(160, 440, 160, 380, seconds=0.3)
        w.wait_for(lambda: (p := w.find(name="Плеер")) and p.y == 346, timeout=5,
                   what="the panel raised")
        self.assertEqual([t.text for t in w.texts() if t.y >= 346 and ":" in t.text],
                         ["00:00", "00:00"])
        # Play starts the first row, as on any start.
        w.tap(*PLAY_RAISED)
        w.wait_for(lambda: w.mpris()["Metadata"].get("xesam:title") == first["title"],
                   timeout=15, what="the first row playing")

    def test_an_offline_restart_resumes_the_downloaded_track_from_its_file(self):
        w = self.start(returning_user=True, program=False)
        tracks = w.account_tracks()
        track = max(tracks[:5], key=lambda t: aid_seconds(t["aid"]))
        other = next(t for t in tracks[:5] if t is not track)
        kept = [other, track]
        w.home.mkdir(parents=True, exist_ok=True)
        for t in kept:
            (w.home / f"{t['aid']}.mp3").write_bytes(w.fetch(t["url"]))
        (w.home / "offline.json").write_text(json.dumps(kept, ensure_ascii=False), "utf-8")
        w.start_program()
        self.play_row(w, track)
        w.wait_for(lambda: self.position(w) >= 5.2, timeout=10, what="five seconds played")
        w.tap(*PLAY)
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Paused", timeout=5, what="paused")
        seconds = int(self.kept(w)[2])
        self.assertIn(seconds, range(5, 8))
        self.quit(w)

        w.set_network(False)
        w.reset_service()
        w.start_program()
        self.assert_restored(w, track, seconds)
        w.tap(*PLAY_RAISED)
        self.assert_goes_on_from(w, track, seconds)
        time.sleep(1)
        self.assertEqual([r["path"] for r in w.requests("/audio/")], [], "played from its file")


if __name__ == "__main__":
    main()
