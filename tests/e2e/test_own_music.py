"""The player against a service serving a folder of a person's own music: the
account made from the command line, the folder's tracks in the list with
their tags, a tap plays the file's own sound, and a download keeps the file
byte for byte."""

import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from driver import TestCase, main, same_pitch

ROW_BUTTON_X = 293  # a track row's button, 270 + 46 / 2


def make_music(folder):
    folder.mkdir(parents=True)
    wav = folder.parent / "tone.wav"
    tracks = [
        # file name, encoder, tag options, pitch in Hz
        ("Альфа - Первая.mp3", ["lame", "--quiet"], [], 440.0),
        ("b.flac", ["flac", "--silent"],
         ["--tag=ARTIST=Beta Band", "--tag=TITLE=Second Light", "--tag=ALBUM=Home"], 660.0),
    ]
    for name, encoder, tags, pitch in tracks:
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", str(wav),
                        "synth", "4", "sine", str(pitch)], check=True)
        if encoder[0] == "lame":
            subprocess.run(encoder + [str(wav), str(folder / name)], check=True)
        else:
            subprocess.run(encoder + tags + [str(wav), "-o", str(folder / name)], check=True)
    (folder / "readme.txt").write_text("not music\n")
    return {"Первая": (folder / tracks[0][0], 440.0), "Second Light": (folder / tracks[1][0], 660.0)}


class OwnMusic(TestCase):
    deadline = 240

    def test_the_folder_is_listed_played_and_downloaded(self):
        scratch = Path(tempfile.mkdtemp(prefix="plastinka-own-music-"))
        self.addCleanup(shutil.rmtree, scratch, True)
        music = make_music(scratch / "music")
        password = scratch / "password"
        password.write_text("hunter2 but longer\n")

        def add_account(data_dir):
            subprocess.run([os.environ["PLASTINKA_SERVICE"], "--data", str(data_dir), "--add-user", "me",
                            "--password-file", str(password)], check=True,
                           stdout=subprocess.DEVNULL)

        w = self.start(returning_user=True, prepare_service=add_account,
                       service_args=["--library", str(scratch / "music"), "--owner", "me"])
        records = w.service_get("/method/audio.get", uid=1, access_token=w.token())["response"]
        self.assertEqual(sorted(r["title"] for r in records), ["Second Light", "Первая"])
        by_title = {r["title"]: r for r in records}
        self.assertEqual(by_title["Первая"]["artist"], "Альфа")
        self.assertTrue(by_title["Second Light"]["url"].endswith(".flac"))

        # A tap plays the file itself: the FLAC's own pitch reaches the sink.
        label = w.wait_row("Second Light")
        w.tap(150, label.y + 10)
        w.wait_for(lambda: w.wav.exists() and w.wav_seconds() > 1.6, timeout=20,
                   what="the sound of the tapped track")
        self.assertTrue(same_pitch(w.wav_pitch(0.5, 1.5), 660.0),
                        f"played {w.wav_pitch(0.5, 1.5)} Hz, not the FLAC's 660 Hz")

        # The row button downloads it: "<aid>.mp3" holds the file's bytes.
        label = w.wait_row("Первая")
        w.tap(ROW_BUTTON_X, label.y - 6 + 23)
        aid = by_title["Первая"]["aid"]
        kept = w.home / f"{aid}.mp3"
        source = music["Первая"][0].read_bytes()
        w.wait_for(lambda: kept.exists() and kept.read_bytes() == source, timeout=30,
                   what="the downloaded file")
        w.wait_for(lambda: (w.home / "offline.json").exists(), timeout=10,
                   what="the offline list")


if __name__ == "__main__":
    main()
