"""A scripted session killed with SIGKILL at random moments: downloads,
playlists made and filled, playback, and signing out, each cut short at a
moment chosen at random. After every kill the documents folder reads back
whole (settings.plist, offline.json, offline_pl.json and each playlist's
file), no MP3 is partial, and nothing kept before the kill is gone.

The moments come from a seeded random source; the seed is printed, and
PLASTINKA_KILL_SEED replays a run. PLASTINKA_KILL_RESTARTS sets how many
kills (30 by default)."""

import json
import os
import plistlib
import random
import re
import threading
import time
import urllib.request

from driver import TestCase, main

PLAYLISTS_BUTTON = (163, 23)
SETTINGS_BUTTON = (283, 23)
NEXT_BUTTON = (221, 429)
ROW_BUTTON_X = 293
RESTARTS = int(os.environ.get("PLASTINKA_KILL_RESTARTS", "30"))


class Killed(TimeoutError):
    """The program was killed while a step waited (a TimeoutError, so that
    the driver's waits pass it on at once)."""


class KillSession(TestCase):
    deadline = 60 + 6 * RESTARTS

    # ---- what a user does --------------------------------------------------

    def wait(self, predicate, timeout=5.0, what=None):
        """The driver's wait, cut short when the program has been killed."""
        def check():
            if self.killed.is_set():
                raise Killed(what)
            return predicate()
        return self.w.wait_for(check, timeout=timeout, what=what)

    def wait_find(self, **query):
        return self.wait(lambda: self.w.find(**query), what=str(query))

    def visible_rows(self, w):
        """(title, row top) of the main list's rows on screen."""
        rows = []
        for item in w.find_all(role="list item", within=w.find(role="list", name="Мои аудиозаписи")):
            if 46 <= item.y and item.y + item.h <= 396 and item.children:
                labels = [c for c in item.children[0].children if c.role == "label"]
                if labels:
                    rows.append((labels[0].name, item.y))
        return rows

    def download(self, w, rng):
        rows = [r for r in self.visible_rows(w) if not (w.home / f"{self.aid[r[0]]}.mp3").exists()]
        if not rows:
            return self.play(w, rng)
        title, top = rng.choice(rows)
        w.tap(ROW_BUTTON_X, top + 23)
        self.wait(lambda: (w.home / f"{self.aid[title]}.mp3").exists(), timeout=10,
                  what="the downloaded file")

    def play(self, w, rng):
        title, top = rng.choice(self.visible_rows(w))
        w.tap(150, top + 25)
        self.wait(lambda: any("player: loading " in line for line in w.log_since(self.mark)),
                  what="the track loading")
        w.tap(*NEXT_BUTTON)
        time.sleep(1.0)

    def new_playlist(self, w, rng):
        w.tap(*PLAYLISTS_BUTTON)
        self.wait_find(role="tool bar", name="Плейлисты")
        w.tap_node(self.wait_find(role="push button", name="Добавить"))
        self.wait_find(role="text", name="Наименование")
        w.type(f"Список {rng.randrange(1000)}")
        w.key("Return")
        w.tap_node(self.wait_find(role="push button", name="Локальный"))
        self.wait(lambda: len(self.playlists(w)) > len(self.before["playlists"]),
                  what="the new playlist in offline_pl.json")
        time.sleep(0.5)

    def fill_playlist(self, w, rng):
        if not self.before["playlists"]:
            return self.new_playlist(w, rng)
        w.tap(*PLAYLISTS_BUTTON)
        self.wait_find(role="tool bar", name="Плейлисты")
        w.tap_node(rng.choice(w.find_all(role="push button", name="Добавить записи")[:1]))
        self.wait_find(role="tool bar", name="Добавить")
        for _ in range(3):
            buttons = w.find_all(role="push button", name="Добавить в плейлист")
            w.tap_node(rng.choice(buttons))
            time.sleep(0.3)

    def sign_out(self, w, rng):
        w.tap(*SETTINGS_BUTTON)
        w.tap_node(self.wait_find(role="push button", name=re.compile("^Выйти из ")))
        sheet = self.wait_find(role="dialog", name="Вы уверены?")
        w.tap_node(w.find(role="push button", name=re.compile("^Выйти из "), within=sheet))
        self.wait(lambda: self.settings(w).get("access_token") == "***",
                  what="the signed-out settings")
        time.sleep(1.0)

    # ---- what the files hold -----------------------------------------------

    def settings(self, w):
        with open(w.home / "settings.plist", "rb") as f:
            return plistlib.load(f)

    def offline(self, w):
        path = w.home / "offline.json"
        return [r["aid"] for r in json.loads(path.read_text("utf-8"))] if path.exists() else []

    def playlists(self, w):
        path = w.home / "offline_pl.json"
        return json.loads(path.read_text("utf-8")) if path.exists() else []

    def contents(self, w):
        out = {}
        for entry in self.playlists(w):
            path = w.home / f"{entry['album_id']}.json"
            out[entry["album_id"]] = (
                [r["aid"] for r in json.loads(path.read_text("utf-8"))] if path.exists() else [])
        return out

    def state(self, w):
        """Everything the folder keeps, read the way the program reads it;
        any file that does not read back fails the test here."""
        return {
            "settings": self.settings(w),
            "offline": self.offline(w),
            "playlists": self.playlists(w),
            "contents": self.contents(w),
            "mp3": sorted(p.name for p in w.home.glob("*.mp3")),
        }

    def check_kept(self, w, before, after, moment):
        why = f" ({moment})"
        self.assertEqual(after["settings"].get("user_id"), "1", why)
        self.assertIn(after["settings"].get("access_token"), (self.token, "***"), why)
        # Downloads only append; a file may have landed without its entry
        # yet, never an entry without its whole file.
        self.assertEqual(after["offline"][:len(before["offline"])], before["offline"], why)
        for aid in after["offline"]:
            self.assertIn(f"{aid}.mp3", after["mp3"], why)
        for name in after["mp3"]:
            self.assertEqual((w.home / name).read_bytes(), self.body(int(name[:-4])),
                             f"{name} is not the whole recording{why}")
        self.assertTrue(set(before["mp3"]) <= set(after["mp3"]), why)
        # Playlists and their members only grow in this session.
        self.assertEqual(after["playlists"][:len(before["playlists"])], before["playlists"], why)
        for album_id, members in before["contents"].items():
            self.assertEqual(after["contents"][album_id][:len(members)], members, why)

    def body(self, aid):
        if aid not in self.bodies:
            with urllib.request.urlopen(f"{self.w.service_url}/audio/{aid}.mp3",
                                        context=self.w._ssl, timeout=10) as reply:
                self.bodies[aid] = reply.read()
        return self.bodies[aid]

    # ---- the session -------------------------------------------------------

    def test_killed_at_random_moments_every_file_reads_back_and_nothing_is_lost(self):
        seed = int(os.environ.get("PLASTINKA_KILL_SEED", random.SystemRandom().randrange(1 << 32)))
        print(f"e2e: kill session seed {seed} (replay with PLASTINKA_KILL_SEED={seed})",
              flush=True)
        rng = random.Random(seed)
        w = self.w = self.start(returning_user=True)
        self.token = self.settings(w)["access_token"]
        self.bodies = {}
        tracks = w.service_get("/method/audio.get", uid=1, access_token=w.token())["response"]
        self.aid = {t["title"]: t["aid"] for t in tracks}
        # Downloads take a moment, so that kills also fall inside them.
        w.add_fault({"path": "/audio/", "times": -1, "delay_ms": 300})

        actions = [(self.download, 4), (self.play, 2), (self.new_playlist, 2),
                   (self.fill_playlist, 3), (self.sign_out, 1)]
        choices = [a for a, weight in actions for _ in range(weight)]
        self.before = self.state(w)
        counts = {}
        for restart in range(RESTARTS):
            w.wait_for(lambda: self.visible_rows(w), timeout=15, what="the list's rows")
            action = rng.choice(choices)
            moment = rng.uniform(0.05, 2.0)
            counts[action.__name__] = counts.get(action.__name__, 0) + 1
            self.mark = w.log_mark()
            self.killed = threading.Event()

            def kill():
                w.kill_program()
                self.killed.set()
            timer = threading.Timer(moment, kill)
            timer.start()
            try:
                action(w, rng)
            except Exception:
                # The kill can cut a step short; anything else is a failure.
                timer.join()
                if not self.killed.is_set():
                    raise
            timer.join()
            what = f"restart {restart}, {action.__name__} killed after {moment:.2f} s"
            after = self.state(w)
            self.check_kept(w, self.before, after, what)
            self.before = after
            if after["settings"].get("access_token") == "***":
                counts["signed out"] = counts.get("signed out", 0) + 1
                # Signed out: come back as a returning user.
                w.write_settings({"access_token": self.token, "user_id": "1"})
                self.before["settings"] = self.settings(w)
            w.start_program()
            # What a killed download or rewrite left behind is cleared at the
            # start (a write of the running program may be on its way).
            w.wait_for(lambda: not list(w.home.glob(".*.mp3.part-*")), timeout=10,
                       what="no partial download")
            w.wait_for(lambda: not [p for p in w.home.glob(".*.tmp-*")
                                    if f".tmp-{w.program.pid}-" not in p.name],
                       timeout=10, what="no temporary file of a cut write")
        print(f"e2e: {RESTARTS} kills: {counts}; kept {len(self.before['mp3'])} files, "
              f"{len(self.before['offline'])} offline entries, "
              f"{len(self.before['playlists'])} playlists", flush=True)
        self.assertGreater(len(self.before["offline"]), 0, "no download ever finished")


if __name__ == "__main__":
    main()
