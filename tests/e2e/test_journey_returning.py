"""A returning user with a big account: 2 000 recordings at the service, 500 of
them downloaded earlier. The program starts into the whole list, the wheel
takes it to its very end, the last track plays (from its file), and "next"
wraps round to the first."""

import json
import time
from concurrent.futures import ThreadPoolExecutor

from driver import TestCase, aid_pitch, main, same_pitch

RECORDINGS = 2000
DOWNLOADED = 500
TONE_CLASSES = 144
LIST_X, LIST_Y = 140, 220
NEXT_BUTTON = (221, 419)


class ReturningUser(TestCase):
    deadline = 240

    def test_the_end_of_a_long_list_plays_and_next_wraps_to_the_first(self):
        w = self.start(returning_user=True, program=False)
        have = len(w.account_tracks())
        w.populate(user_id=1, count=RECORDINGS - have)
        tracks = w.account_tracks()
        self.assertEqual(len(tracks), RECORDINGS)
        first, last = tracks[0], tracks[-1]

        # The last 500 were downloaded in an earlier session: their files and
        # the offline list, as the program writes them. The demo's recording
        # is a tone set by aid % 48 lasting by aid % 18, so aids equal modulo
        # 144 sound (and encode) alike: one fetch per class is enough.
        kept = tracks[-DOWNLOADED:]
        began = time.monotonic()
        classes = {t["aid"] % TONE_CLASSES: t for t in kept}
        with ThreadPoolExecutor(4) as pool:
            bodies = dict(zip(classes, pool.map(lambda t: w.fetch(t["url"]), classes.values())))
        print(f"e2e: fetched {len(classes)} recordings in {time.monotonic() - began:.1f} s")
        w.home.mkdir(parents=True, exist_ok=True)
        for track in kept:
            (w.home / f"{track['aid']}.mp3").write_bytes(bodies[track["aid"] % TONE_CLASSES])
        for track in (kept[0], kept[-2]):  # the classes hold: files are what the service sends
            self.assertEqual((w.home / f"{track['aid']}.mp3").read_bytes(), w.fetch(track["url"]))
        (w.home / "offline.json").write_text(json.dumps(kept, ensure_ascii=False), "utf-8")

        began = time.monotonic()
        w.start_program()
        readable = time.monotonic() - began
        w.wait_for(lambda: first["title"] in w.shown_titles(), timeout=30,
                   what="the account's first recording")
        print(f"e2e: figure: window readable in {readable:.2f} s; "
              f"the first of {RECORDINGS} rows shown {time.monotonic() - began:.2f} s "
              f"after the start")
        self.assertEqual(w.window_title(), "Plastinka")

        # To the end with the wheel: 1.5 rows a click.
        began = time.monotonic()
        w.scroll(LIST_X, LIST_Y, clicks=-(RECORDINGS * 2 // 3 + 20), delay_ms=3)
        label = w.wait_row(last["title"], timeout=30)
        print(f"e2e: figure: wheel to the end of the list in {time.monotonic() - began:.1f} s")
        # It is the end: the row is the list's last, nothing below it.
        self.assertLessEqual(label.y - 6 + 50, 396 + 1)
        w.scroll(LIST_X, LIST_Y, clicks=-3)
        w.wait_row(last["title"], timeout=5)
        state = w.find(role="image", description="list2.png")
        self.assertIsNotNone(state, "downloaded rows show the downloaded mark")

        # The last track plays, from its file.
        mark = w.log_mark()
        asked = max((r["sequence"] for r in w.requests()), default=0)
        w.tap(150, label.y + 10)
        w.wait_for(lambda: w.mpris().get("PlaybackStatus") == "Playing", timeout=15,
                   what="the last track playing")
        self.assertEqual(w.window_title(), f"{last['artist']} — {last['title']} · Plastinka")
        w.wait_for(lambda: w.wav.exists() and w.wav_seconds() > 1.6, timeout=20,
                   what="a second and a half of sound")
        self.assertTrue(same_pitch(w.wav_pitch(0.5, 1.5), aid_pitch(last["aid"])),
                        f"heard {w.wav_pitch(0.5, 1.5)} Hz, not aid {last['aid']}")
        self.assertEqual([r for r in w.requests(path_prefix=f"/audio/{last['aid']}.mp3")
                          if r["sequence"] > asked], [])
        self.assertTrue(any(f"{last['aid']}.mp3" in line and "loading file://" in line
                            for line in w.log_since(mark)), "played from its file")

        # Next wraps to the first row: it plays, and the list shows it.
        w.tap(*NEXT_BUTTON)
        w.wait_for(lambda: w.window_title() ==
                   f"{first['artist']} — {first['title']} · Plastinka",
                   timeout=15, what="the first track after the last")
        w.wait_for(lambda: w.mpris()["Metadata"].get("mpris:trackid", "").endswith(
            f"t{first['aid']}"), timeout=5, what="MPRIS on the first track")
        w.wait_row(first["title"], timeout=5)  # the list scrolled back to it


if __name__ == "__main__":
    main()
