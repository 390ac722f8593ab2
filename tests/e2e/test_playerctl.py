"""The player as a desktop's media controls use it, with the real playerctl on
the world's session bus, against a service serving a folder of music with
album tags: shuffle both ways with the panel's mode button, the loop status
that stays "Playlist", the volume that is the sound's own (heard in the WAV
sink), applied to every track and kept across a restart, a jump to a
position, the album in the metadata, and a follower seeing every change."""

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from driver import TestCase, main

SHUFFLE_X, LOWERED_BUTTON_Y = 40, 429  # the panel's mode button, panel lowered
PLAY_X = 161
SECONDS = 30
# What a follower prints on each change: everything the desktop shows.
FOLLOW_FORMAT = "{{status}}|{{volume}}|{{artist}} - {{title}} {{album}}|{{mpris:length}}"

# file name, lame's tag options, pitch in Hz
TRACKS = [
    ("one.mp3", ["--ta", "Северное Сияние", "--tt", "Белые ночи - Live", "--tl", "Ладога"], 440.0),
    ("two.mp3", ["--ta", "Кварц", "--tt", "Кристалл", "--tl", "Ладога"], 554.0),
    ("Velvet Tram - Last Stop.mp3", [], 659.0),
]


def make_music(folder):
    folder.mkdir(parents=True)
    wav = folder.parent / "tone.wav"
    for name, tags, pitch in TRACKS:
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", str(wav),
                        "synth", str(SECONDS), "sine", str(pitch), "vol", "0.5"], check=True)
        subprocess.run(["lame", "--quiet", "--id3v2-only", *tags, str(wav), str(folder / name)],
                       check=True)


def shown(record):
    """What the desktop shows of a record with '{{artist}} - {{title}}
    {{album}}': the text of its title before the first " - " is the artist."""
    artist, sep, title = record["title"].partition(" - ")
    if not (sep and artist and title):
        artist, title = "", record["title"]
    return f"{artist} - {title} {record.get('album_title', '')}".strip()


class Playerctl(TestCase):
    deadline = 240

    def ctl(self, w, *args):
        done = w.run(["playerctl", "-p", "plastinka", *args])
        self.assertEqual(done.returncode, 0, f"playerctl {' '.join(args)}: {done.stderr}")
        return done.stdout.strip()

    def follow(self, w, name, *args):
        """A playerctl that prints each change, line by line, into `name`."""
        w.spawn(["stdbuf", "-oL", "playerctl", "-p", "plastinka", "--follow", *args], name)
        return w.dir / name

    def lines(self, path):
        return path.read_text("utf-8", "replace").splitlines() if path.exists() else []

    def seen(self, path):
        """The follower's lines as (status, volume, what is shown, length in
        whole seconds)."""
        out = []
        for line in self.lines(path):
            if line.count("|") != 3:
                continue  # the player left the bus (restarted)
            status, volume, text, length = line.split("|")
            out.append((status, round(float(volume), 3), text.strip(),
                        round(int(length) / 1e6) if length else None))
        return out

    def wait_seen(self, path, status, volume, record):
        state = (status, volume, shown(record), SECONDS)
        self.world.wait_for(lambda: state in self.seen(path), timeout=10,
                            what=f"the follower to see {state} (it saw {self.seen(path)})")
        return state

    def playing(self, w, record):
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Playing"
                   and w.mpris()["Metadata"].get("mpris:trackid", "").endswith(
                       f"/t{record['aid']}"),
                   timeout=20, what=f"{record['title']!r} playing")

    def heard(self, w, seconds=1.0):
        """How loud the last `seconds` of sound were, once they are written."""
        w.wait_for(lambda: w.wav_seconds() > seconds + 0.3, timeout=10, what="sound")
        end = w.wav_seconds() - 0.1
        return w.wav_level(end - seconds, end)

    def wait_more_sound(self, w, seconds):
        start = w.wav_seconds()
        w.wait_for(lambda: w.wav_seconds() >= start + seconds, timeout=seconds + 10,
                   what=f"{seconds} s more sound")

    def test_the_desktops_controls_are_the_players(self):
        scratch = Path(tempfile.mkdtemp(prefix="plastinka-playerctl-"))
        self.addCleanup(shutil.rmtree, scratch, True)
        make_music(scratch / "music")
        password = scratch / "password"
        password.write_text("a password long enough\n")

        def add_account(data_dir):
            subprocess.run([os.environ["PLASTINKA_SERVICE"], "--data", str(data_dir),
                            "--add-user", "me", "--password-file", str(password)],
                           check=True, stdout=subprocess.DEVNULL)

        w = self.start(returning_user=True, prepare_service=add_account,
                       service_args=["--library", str(scratch / "music"), "--owner", "me"])
        records = w.account_tracks()
        by_title = {r["title"]: r for r in records}
        live = by_title["Белые ночи - Live"]
        # The row after it (the list wraps), a track in no album.
        following = records[(records.index(live) + 1) % len(records)]
        self.assertEqual(live.get("album_title"), "Ладога")
        self.assertNotIn("album_title", by_title["Last Stop"])
        follow = self.follow(w, "follow.log", "metadata", "--format", FOLLOW_FORMAT)
        shuffles = self.follow(w, "shuffle.log", "shuffle")
        loops = self.follow(w, "loop.log", "loop")
        w.wait_for(lambda: self.lines(shuffles) and self.lines(loops), timeout=10,
                   what="the followers' first lines")
        self.assertEqual(self.lines(loops), ["Playlist"])
        self.assertEqual(self.lines(shuffles), ["Off"])
        self.assertEqual(self.ctl(w, "volume"), "1.000000")

        # A tap on the track in an album: artist, title and album as the
        # desktop shows them, and its length.
        w.tap(150, w.wait_row(live["title"]).y + 10)
        self.playing(w, live)
        self.assertEqual(self.ctl(w, "metadata", "--format", "{{artist}} - {{title}} {{album}}"),
                         "Белые ночи - Live Ладога")
        self.assertAlmostEqual(int(self.ctl(w, "metadata", "mpris:length")) / 1e6, SECONDS,
                               delta=0.5)
        self.wait_seen(follow, "Playing", 1.0, live)

        # Shuffle from the desktop turns the panel's button; the button
        # turns the desktop's shuffle back.
        self.ctl(w, "shuffle", "Toggle")
        w.wait_for(lambda: w.find(name="Случайный порядок").description == "top_button11.png",
                   timeout=5, what="the mode button's shuffle image")
        self.assertEqual(self.ctl(w, "shuffle"), "On")
        w.tap(SHUFFLE_X, LOWERED_BUTTON_Y)
        w.wait_for(lambda: self.ctl(w, "shuffle") == "Off", timeout=5, what="shuffle off")
        self.assertEqual(w.find(name="Случайный порядок").description, "top_button5.png")
        w.wait_for(lambda: self.lines(shuffles) == ["Off", "On", "Off"], timeout=5,
                   what=f"the shuffle follower (it has {self.lines(shuffles)})")

        # The list wraps whatever is asked; the asker is told so.
        self.ctl(w, "loop", "Track")
        self.assertEqual(self.ctl(w, "loop"), "Playlist")
        time.sleep(0.5)
        self.assertEqual(set(self.lines(loops)), {"Playlist"})

        # The volume is the sound's: what is heard drops to 0.3 of it.
        loud = self.heard(w)
        self.ctl(w, "volume", "0.3")
        self.assertEqual(self.ctl(w, "volume"), "0.300000")
        self.wait_more_sound(w, 1.5)
        quiet = self.heard(w)
        self.assertAlmostEqual(quiet / loud, 0.3, delta=0.05, msg=f"{loud} then {quiet}")
        w.wait_for(lambda: w.read_settings().get("volume") == "0.3", timeout=5,
                   what="the volume kept in the settings")
        self.wait_seen(follow, "Playing", 0.3, live)
        # Out of range is clamped.
        self.ctl(w, "volume", "1.5")
        w.wait_for(lambda: self.ctl(w, "volume") == "1.000000", timeout=5, what="volume 1")
        self.ctl(w, "volume", "0.3")

        # A jump to second 20, and on from there.
        self.ctl(w, "position", "20")
        w.wait_for(lambda: 20.0 <= float(self.ctl(w, "position")) < 23.0, timeout=5,
                   what="the position at 20 s")

        # Pause and play from the panel, the next track from the desktop: at
        # the kept volume too.
        w.tap(PLAY_X, LOWERED_BUTTON_Y)
        self.wait_seen(follow, "Paused", 0.3, live)
        self.ctl(w, "next")
        self.playing(w, following)
        self.assertEqual(self.ctl(w, "metadata", "--format", "{{artist}} - {{title}} {{album}}"),
                         shown(following))
        self.wait_more_sound(w, 1.5)
        self.assertAlmostEqual(self.heard(w) / loud, 0.3, delta=0.05)
        self.wait_seen(follow, "Playing", 0.3, following)

        # Started again, the player has the kept volume.
        w.stop_program()
        w.start_program()
        w.wait_for(lambda: w.mpris()["Volume"] == 0.3, timeout=10, what="the kept volume")
        self.assertEqual(self.ctl(w, "volume"), "0.300000")
        # The follower saw every change, in order.
        changes = [("Playing", 1.0, live), ("Playing", 0.3, live), ("Playing", 1.0, live),
                   ("Playing", 0.3, live), ("Paused", 0.3, live), ("Playing", 0.3, following)]
        seen = iter(self.seen(follow))
        for status, volume, record in changes:
            state = (status, volume, shown(record), SECONDS)
            self.assertIn(state, seen, f"the follower's lines: {self.lines(follow)}")
        print("e2e: the follower saw:\n  " + "\n  ".join(self.lines(follow)))


if __name__ == "__main__":
    main()
