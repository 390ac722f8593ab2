"""Media keys only: the window is never touched; the desktop's player
controls (MPRIS) run the player. Play and Pause act on the player there is,
Stop pauses without going back to the start, PlayPause, Next and Previous
work like the panel's buttons (wrapping at the ends), and what the desktop
shows follows the track."""

import time

from driver import TestCase, aid_pitch, main, same_pitch


class MediaKeys(TestCase):
    deadline = 150

    def shown(self, track):
        """What the desktop is told of a track: the record's title, with the
        text before its first " - " as the artist when both sides exist."""
        artist, sep, title = track["title"].partition(" - ")
        return (title, [artist]) if sep and artist and title else (track["title"], None)

    def key(self, w, method, subtype):
        mark = w.log_mark()
        w.mpris_call(method)
        w.wait_log(f"UIEventTypeRemoteControl: 2 - {subtype}", since=mark)

    def status(self, w):
        return w.mpris()["PlaybackStatus"]

    def wait_status(self, w, status):
        w.wait_for(lambda: self.status(w) == status, timeout=15,
                   what=f"MPRIS {status} (it is {self.status(w)})")

    def wait_track(self, w, track):
        def on_it():
            metadata = w.mpris()["Metadata"]
            return (metadata.get("mpris:trackid", "").endswith(f"/t{track['aid']}")
                    and w.window_title() ==
                    f"{track['artist']} — {track['title']} · Plastinka")
        w.wait_for(on_it, timeout=15, what=f"the desktop showing {track['title']!r}")
        metadata = w.mpris()["Metadata"]
        title, artist = self.shown(track)
        self.assertEqual(metadata.get("xesam:title"), title)
        self.assertEqual(metadata.get("xesam:artist"), artist)

    def position(self, w):
        return w.mpris()["Position"] / 1e6

    def test_the_desktop_controls_alone_run_the_player(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        first, second, last = tracks[0], tracks[1], tracks[-1]
        w.wait_for(lambda: w.find(name=first["title"]), timeout=15, what="the list")
        self.assertEqual(self.status(w), "Stopped")

        # Play with no track chosen yet: there is no player to play.
        self.key(w, "Play", 100)
        time.sleep(1.5)  # longer than the start delay: nothing may start
        self.assertEqual(self.status(w), "Stopped")
        self.assertEqual(w.window_title(), "Plastinka")

        # Next with nothing chosen starts the first row, and it is heard.
        self.key(w, "Next", 104)
        self.wait_track(w, first)
        self.wait_status(w, "Playing")
        w.wait_for(lambda: w.wav.exists() and w.wav_seconds() > 1.6, timeout=20,
                   what="a second and a half of sound")
        self.assertTrue(same_pitch(w.wav_pitch(0.5, 1.5), aid_pitch(first["aid"])),
                        f"heard {w.wav_pitch(0.5, 1.5)} Hz, not aid {first['aid']}")

        self.key(w, "Next", 104)
        self.wait_track(w, second)
        self.wait_status(w, "Playing")
        self.key(w, "Previous", 105)
        self.wait_track(w, first)
        self.wait_status(w, "Playing")
        w.wait_for(lambda: self.position(w) >= 1.0, timeout=10, what="a second played")

        # Pause and Play act on the player; the track stays.
        self.key(w, "Pause", 101)
        self.wait_status(w, "Paused")
        self.key(w, "Play", 100)
        self.wait_status(w, "Playing")

        # Stop pauses where it is: no rewind, the same track.
        self.key(w, "Stop", 102)
        self.wait_status(w, "Paused")
        stopped_at = self.position(w)
        self.assertGreaterEqual(stopped_at, 1.0)
        time.sleep(0.6)  # more than a position update: it does not move
        self.assertAlmostEqual(self.position(w), stopped_at, delta=0.1)
        self.wait_track(w, first)

        # PlayPause toggles, from where it stopped.
        self.key(w, "PlayPause", 103)
        self.wait_status(w, "Playing")
        self.assertGreaterEqual(self.position(w), stopped_at - 0.1)
        self.key(w, "PlayPause", 103)
        self.wait_status(w, "Paused")

        # Previous on the first row wraps to the last, and plays it.
        self.key(w, "Previous", 105)
        self.wait_track(w, last)
        self.wait_status(w, "Playing")
        self.key(w, "Next", 104)
        self.wait_track(w, first)


if __name__ == "__main__":
    main()
