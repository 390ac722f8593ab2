"""The player as a listener uses it: a tapped row is heard, the raised panel
moves through the list (wrapping at both ends), its slider seeks, the desktop
sees what plays through MPRIS, and a track's end moves on in order or, with
shuffle on, somewhere else in the list."""

import re
import time

from driver import TestCase, aid_pitch, aid_seconds, main, same_pitch

# The panel's controls, raised (panel top at y 346) and lowered (at 396):
# buttons 46 points square at y +10, dispatched by the panel on position.
RAISED_BUTTON_Y = 346 + 33
LOWERED_BUTTON_Y = 396 + 33
SHUFFLE_X, PREVIOUS_X, PLAY_X, NEXT_X = 40, 98, 161, 221
TRACK_ID = re.compile(r"/t(\d+)$")


def now_playing(record_title):
    """What the desktop is told for a record's title: "A - B" reads as the
    artist A and the title B; a title without " - " stays whole."""
    artist, sep, title = record_title.partition(" - ")
    return (title, [artist]) if sep and artist and title else (record_title, None)


class PlayerJourneys(TestCase):
    deadline = 120

    def row_label(self, w, title, bottom=396):
        def found():
            for node in w.find_all(role="label", name=title):
                if 46 <= node.y < bottom - 20:
                    return node
            return None
        return w.wait_for(found, timeout=20, what=f"the row of {title!r}")

    def playing_aid(self, w):
        metadata = w.mpris()["Metadata"]
        match = TRACK_ID.search(str(metadata.get("mpris:trackid", "")))
        return int(match.group(1)) if match else None

    def wait_playing(self, w, track, since_aid=None):
        """Waits until MPRIS says `track` plays, and checks what it shows."""
        w.wait_for(lambda: self.playing_aid(w) == track["aid"]
                   and w.mpris()["PlaybackStatus"] == "Playing",
                   timeout=20, what=f"aid {track['aid']} playing")
        metadata = w.mpris()["Metadata"]
        title, artist = now_playing(track["title"])
        self.assertEqual(metadata.get("xesam:title"), title)
        if artist:
            self.assertEqual(list(metadata.get("xesam:artist", [])), artist)
        self.assertAlmostEqual(metadata["mpris:length"] / 1e6, aid_seconds(track["aid"]),
                               delta=0.3)

    def heard_last(self, w, aid, seconds=1.0):
        """Waits for `seconds` more of sound, then checks its pitch is aid's."""
        before = w.wav_seconds() if w.wav.exists() else 0.0
        w.wait_for(lambda: w.wav.exists() and w.wav_seconds() > before + seconds + 0.3,
                   timeout=20, what=f"{seconds} s more of aid {aid}")
        end = w.wav_seconds()
        pitch = w.wav_pitch(end - seconds, end)
        self.assertTrue(same_pitch(pitch, aid_pitch(aid)),
                        f"heard {pitch} Hz, not the tone of aid {aid} ({aid_pitch(aid)} Hz)")

    def raise_panel(self, w):
        w.drag(160, 440, 160, 380, seconds=0.3)
        w.wait_for(lambda: (p := w.find(name="Плеер")) and p.y == 346
                   and (s := w.find(role="slider")) and s.y == 410,
                   timeout=5, what="the panel raised")

    def test_a_tapped_row_is_heard_and_the_panel_moves_seeks_and_wraps(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        first, second, last = tracks[0], tracks[1], tracks[-1]

        # Tap the second row: its own tone comes out, MPRIS tells the desktop.
        w.tap(150, self.row_label(w, second["title"]).y + 10)
        self.wait_playing(w, second)
        self.heard_last(w, second["aid"])
        self.assertEqual(w.find(name="Пауза").description, "top_button10.png")
        self.assertTrue(w.requests(path_prefix=f"/audio/{second['aid']}.mp3"),
                        "not played from the service's stream")

        # The raised panel shows the slider; the list is 50 points shorter,
        # so its last rows are not under the panel.
        self.raise_panel(w)
        main_list = w.find(role="list", name="Мои аудиозаписи")
        self.assertEqual((main_list.y, main_list.y + main_list.h), (46, 346))
        self.screenshot_for_review(w, "player-raised-playing.png")

        # Drag the slider's thumb to four fifths: the position jumps there,
        # on screen and on MPRIS, and the same recording goes on.
        slider = w.find(role="slider")
        thumb = slider.x + 15 + (slider.value / slider.maximum) * (slider.w - 30)
        target = slider.x + 15 + 0.8 * (slider.w - 30)
        w.drag(thumb, slider.y + slider.h / 2, target, slider.y + slider.h / 2, seconds=0.4)
        length = aid_seconds(second["aid"])
        w.wait_for(lambda: w.mpris()["Position"] / 1e6 >= 0.7 * length, timeout=5,
                   what="MPRIS position after the seek")
        elapsed = next(t.text for t in w.texts()
                       if t.y > 410 and t.x < 60 and re.fullmatch(r"\d\d:\d\d", t.text))
        minutes, seconds = map(int, elapsed.split(":"))
        self.assertGreaterEqual(minutes * 60 + seconds, int(0.7 * length) - 1)
        self.assertEqual(self.playing_aid(w), second["aid"])

        # Next, then previous twice: the first row; previous again wraps to
        # the last, and next from the last wraps to the first, heard.
        w.tap(NEXT_X, RAISED_BUTTON_Y)
        self.wait_playing(w, tracks[2])
        w.tap(PREVIOUS_X, RAISED_BUTTON_Y)
        self.wait_playing(w, second)
        w.tap(PREVIOUS_X, RAISED_BUTTON_Y)
        self.wait_playing(w, first)
        w.tap(PREVIOUS_X, RAISED_BUTTON_Y)
        self.wait_playing(w, last)
        w.wait_for(lambda: self.row_label(w, last["title"], bottom=346), timeout=5,
                   what="the last row scrolled into sight")
        w.tap(NEXT_X, RAISED_BUTTON_Y)
        self.wait_playing(w, first)
        self.heard_last(w, first["aid"])

        # The desktop's media keys do the same.
        w.mpris_call("Next")
        self.wait_playing(w, second)
        w.mpris_call("Previous")
        self.wait_playing(w, first)

        # Pause on the panel: the sound stops, the desktop is told.
        w.tap(PLAY_X, RAISED_BUTTON_Y)
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Paused", timeout=5,
                   what="paused on MPRIS")
        self.assertEqual(w.find(name="Воспроизвести").description, "top_button7.png")
        heard = w.wav_seconds()
        time.sleep(1.0)  # a pause must stay a pause: nothing more is written
        self.assertLess(w.wav_seconds() - heard, 0.3)

    def test_a_track_ends_into_the_next_row_or_with_shuffle_elsewhere(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        by_aid = {t["aid"]: t for t in tracks}
        rows = {t["aid"]: i for i, t in enumerate(tracks)}
        # The shortest recording in sight: its end comes quickly.
        short = min(tracks[:6], key=lambda t: aid_seconds(t["aid"]))
        w.tap(150, self.row_label(w, short["title"]).y + 10)
        self.wait_playing(w, short)
        following = tracks[(rows[short["aid"]] + 1) % len(tracks)]
        self.wait_playing(w, following)  # after its end, in order

        # Shuffle on: after each end a random row is chosen and the one after
        # it plays, so the order is no longer the list's.
        w.tap(SHUFFLE_X, LOWERED_BUTTON_Y)
        w.wait_for(lambda: w.find(name="Случайный порядок").description == "top_button11.png",
                   timeout=5, what="the shuffle image")
        order = [following["aid"]]
        for _ in range(3):
            metadata = w.mpris()["Metadata"]
            # Skip to the end's doorstep through the desktop's SetPosition.
            w.mpris_call("SetPosition", metadata["mpris:trackid"],
                         int(metadata["mpris:length"]) - 600_000, signature="ox")
            w.wait_for(lambda: self.playing_aid(w) not in (None, order[-1])
                       and w.mpris()["PlaybackStatus"] == "Playing",
                       timeout=20, what="the track after a shuffled end")
            order.append(self.playing_aid(w))
            self.wait_playing(w, by_aid[order[-1]])
        steps = [(rows[b] - rows[a]) % len(tracks) for a, b in zip(order, order[1:])]
        self.assertNotEqual(steps, [1, 1, 1], f"shuffle played in list order: {order}")
        self.heard_last(w, order[-1], seconds=0.3)


if __name__ == "__main__":
    main()
