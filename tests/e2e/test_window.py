"""The program's window as the desktop sees it: found and read through the
accessibility bus, its texts where the window really paints them, and the
driver's own bounds (a program that dies, scaled windows, returning users)."""

import math
import os
import re
import struct
import tempfile
import time
import unittest

from driver import TestCase, aid_pitch, main, same_pitch
from driver import sound


class Window(TestCase):
    def test_texts_read_through_accessibility_are_painted_where_they_are_reported(self):
        # A returning user goes straight to the main screen.
        w = self.start(returning_user=True)
        w.wait_log("settings loaded: " + str(w.home / "settings.plist"))

        window = w.tree()
        self.assertEqual((round(window.x), round(window.y)), (0, 0))
        self.assertEqual(round(window.w), 320)

        texts = w.wait_for(w.texts, what="a text shown in the window")
        picture = w.picture()
        for t in texts:
            with self.subTest(text=t.text[:40]):
                # At least partly in sight (a panel may reach past the
                # window's edge: its true extents say so).
                self.assertTrue(t.x < window.w and t.y < window.h and t.x + t.w > 0
                                and t.y + t.h > 0)
                # Text is drawn in at least two colours (glyphs on a ground);
                # a reported box over empty space has one.
                colours = picture.colours(round(t.x), round(t.y), round(t.w), round(t.h))
                self.assertGreater(len(colours), 1, f"nothing painted under {t}")

        rounds = 20
        began = time.monotonic()
        for _ in range(rounds):
            self.assertIsNotNone(w.find(role=texts[0].role, name=re.compile(".")))
        per_find = (time.monotonic() - began) / rounds
        print(f"e2e: start-up to a readable window {w.startup_seconds:.2f} s; "
              f"find() {per_find * 1000:.1f} ms on {sum(1 for _ in window.walk())} elements")

    def test_extents_are_window_points_at_any_scale(self):
        w = self.start(scale=2)
        window = w.tree()
        self.assertEqual(round(window.w), 320)
        # The X window really is twice as large: the picture is in pixels.
        self.assertEqual(w.picture().width, 640)
        for t in w.texts():
            self.assertLessEqual(t.x + t.w, 320.5, t)

    def test_a_returning_user_starts_with_a_valid_token(self):
        w = self.start(returning_user=True)
        settings = w.read_settings()
        self.assertEqual(settings["user_id"], "1")
        profiles = w.service_get("/method/getProfiles", access_token=settings["access_token"])
        self.assertEqual(profiles["response"][0]["uid"], 1)

    def test_a_killed_program_restarts_on_the_same_documents(self):
        w = self.start(returning_user=True, network=False)
        settings = str(w.home / "settings.plist")
        w.wait_log("settings loaded: " + settings)
        w.kill_program()
        self.assertEqual(w.program_exit_code(), -9)
        mark = w.log_mark()
        w.start_program()
        w.wait_log("settings loaded: " + settings, since=mark)
        w.wait_for(w.texts, what="a text shown in the restarted window")

    def test_a_program_that_dies_at_start_fails_at_once_with_its_log(self):
        began = time.monotonic()
        with self.assertRaises(RuntimeError) as failure:
            self.start(args=["--sink", "speakers"])
        self.assertLess(time.monotonic() - began, 15)
        self.assertIn("usage: plastinka", str(failure.exception))
        self.assertEqual(self.world.program_exit_code(), 2)


class Sound(unittest.TestCase):
    """The WAV reading on files whose content is known."""

    def wav(self, frequency, seconds, rate=44100, declared_size=None, silence=0.0):
        samples = [0] * int(silence * rate) + [
            int(16000 * math.sin(2 * math.pi * frequency * i / rate))
            for i in range(int(seconds * rate))
        ]
        data = struct.pack(f"<{len(samples)}h", *samples)
        size = len(data) if declared_size is None else declared_size
        header = (b"RIFF" + struct.pack("<I", 36 + size) + b"WAVE" + b"fmt "
                  + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
                  + b"data" + struct.pack("<I", size))
        f = tempfile.NamedTemporaryFile(suffix=".wav", delete=False)
        f.write(header + data)
        f.close()
        self.addCleanup(os.unlink, f.name)
        return f.name

    def test_pitch_and_length(self):
        cases = [  # (frequency, seconds, declared data size, leading silence)
            (aid_pitch(0), 1.0, None, 0.0),
            (aid_pitch(47), 0.5, None, 0.0),
            (aid_pitch(13), 1.0, 0, 0.0),  # a file still being written
            (aid_pitch(5), 1.0, None, 0.5),  # silence before the tone
        ]
        for frequency, seconds, declared, silence in cases:
            with self.subTest(frequency=frequency, declared=declared, silence=silence):
                path = self.wav(frequency, seconds, declared_size=declared, silence=silence)
                self.assertTrue(same_pitch(sound.pitch(path), frequency), sound.pitch(path))
                self.assertAlmostEqual(sound.seconds(path), seconds + silence, places=2)
        self.assertFalse(same_pitch(aid_pitch(1), aid_pitch(0)))

    def test_silence_has_no_pitch(self):
        self.assertIsNone(sound.pitch(self.wav(440, 0.0, silence=1.0)))


if __name__ == "__main__":
    main()
