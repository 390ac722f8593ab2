"""A new user's first session, from an empty documents folder to signing
out: sign in on the page, play and seek, download three tracks and play one
with the network off, make a playlist, fill and reorder it, search and add
a result, clear the cache, sign out. After every step the test looks at what
the screen shows, the files, what the service received, MPRIS and the
sound."""

import json
import os
import re
import stat
import urllib.request

from driver import TestCase, aid_pitch, main, same_pitch

SEARCH_BUTTON = (103, 23)
PLAYLISTS_BUTTON = (163, 23)
SETTINGS_BUTTON = (283, 23)
ROW_BUTTON_X = 293
PLAYLIST = "Дорога домой"


# The track lists, whatever their names (the user's own, a playlist's, the
# add-items screen's): every list but the playlists', the found and the
# downloaded ones.
TRACK_LISTS = re.compile(r"^(?!Список плейлистов$|Найденные записи$|Закачанные$)")

class NewUser(TestCase):
    deadline = 200

    # ---- reading the screen ------------------------------------------------

    def rows(self, w, list_name=TRACK_LISTS):
        """(title, row top) of the showing rows of the named list (the last
        one showing: a screen slid over the main list comes later)."""
        lists = [n for n in w.find_all(role="list", name=list_name)]
        if not lists:
            return []
        out = []
        for item in w.find_all(role="list item", within=lists[-1]):
            labels = [c for c in item.children[0].children if c.role == "label"] \
                if item.children else []
            if labels and item.y >= lists[-1].y and item.y + item.h <= lists[-1].y + lists[-1].h:
                out.append((labels[0].name, item.y))
        return out

    def titles(self, w, list_name=TRACK_LISTS):
        return [title for title, _ in self.rows(w, list_name)]

    def row_top(self, w, title, list_name=TRACK_LISTS):
        found = w.wait_for(lambda: [y for t, y in self.rows(w, list_name) if t == title],
                           timeout=10, what=f"the row of {title!r}")
        return found[0]

    def corner(self, w):
        node = w.find(name="Сеть")
        return node.description if node else None

    def slid_in(self, w, title):
        w.wait_for(lambda: (n := w.find(role="tool bar", name=title)) and n.x == 0,
                   timeout=5, what=f"the screen {title!r} in place")

    def back(self, w, title):
        """Taps "Назад" on the screen titled `title` and waits until it has
        slid away."""
        bar = w.wait_find(role="tool bar", name=title)
        w.tap_node(w.find(role="push button", name="Назад", within=bar))
        w.wait_for(lambda: w.find(role="tool bar", name=title) is None, timeout=5,
                   what=f"the screen {title!r} gone")

    # ---- MPRIS and sound ---------------------------------------------------

    def now_playing(self, w, track):
        """MPRIS says the track plays; the lock-screen split of "A - B"
        titles puts A in the artist."""
        title = track["title"]
        expected = title.split(" - ", 1)[1] if " - " in title else title
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Playing"
                   and w.mpris()["Metadata"].get("xesam:title") == expected,
                   timeout=10, what=f"MPRIS playing {title!r} (MPRIS: {w.mpris()})")

    def heard(self, w, aid, since_seconds):
        """The sound written after `since_seconds` (when MPRIS told of the
        track) holds the aid's tone."""
        w.wait_for(lambda: w.wav_seconds() > since_seconds + 1.3, timeout=15,
                   what="a second and more of new sound")
        pitch = w.wav_pitch(since_seconds + 0.3, since_seconds + 1.2)
        self.assertTrue(same_pitch(pitch, aid_pitch(aid)),
                        f"heard {pitch} Hz, not the tone of aid {aid}")

    def wav_now(self, w):
        return w.wav_seconds() if w.wav.exists() else 0.0

    # ---- the journey ---------------------------------------------------------

    def test_a_new_user_lives_a_whole_session(self):
        w = self.start()
        self.assertFalse((w.home / "offline.json").exists())
        tracks = w.service_get("/method/audio.get", uid=1, access_token=w.token())["response"]
        by_title = {t["title"]: t for t in tracks}
        w.reset_service()

        # 1. Sign in by typing on the page.
        w.tap_node(w.wait_find(role="text", name="Логин", timeout=30))
        w.type("demo")
        w.tap_node(w.wait_find(role="password text", name="Пароль"))
        w.type("plastinka")
        w.tap_node(w.wait_find(role="push button", name="Разрешить"))
        w.wait_for(lambda: w.read_settings().get("user_id") == "1", timeout=20,
                   what="the token stored")
        settings = w.read_settings()
        token = settings["access_token"]
        self.assertRegex(token, r"^[0-9a-f]{16,}$")
        self.assertEqual(stat.S_IMODE(os.stat(w.home / "settings.plist").st_mode), 0o600)
        self.assertNotIn(token, "\n".join(w.log_lines()), "the token reached the log")
        w.wait_for(lambda: w.find(role="text", name="Логин") is None, timeout=10,
                   what="the sign-in page gone")

        # 2. The list.
        w.wait_for(lambda: tracks[0]["title"] in self.titles(w), timeout=15,
                   what="the account's list")
        self.assertEqual(self.corner(w), "corner_icon_air.png")
        lists = [r for r in w.requests("/method/audio.get") if r["query"].endswith(token)]
        self.assertTrue(lists, "the list was not asked for with the new token")
        self.assertIn("/method/getProfiles", [r["path"] for r in w.requests("/method/")])
        self.assertNotEqual(w.mpris()["PlaybackStatus"], "Playing")
        self.screenshot_for_review(w, "journey-1-list.png")

        # 3. Play a track and hear it: the first row long enough to seek in.
        shown = self.titles(w)
        song = next(by_title[t] for t in shown if 10 <= by_title[t].get("duration", 0))
        w.tap(150, self.row_top(w, song["title"]) + 25)
        self.now_playing(w, song)
        self.heard(w, song["aid"], self.wav_now(w))
        self.assertTrue(w.requests(f"/audio/{song['aid']}.mp3"), "the stream was not asked for")
        self.assertEqual(w.find(role="push button", name="Пауза").description,
                         "top_button10.png")

        # 4. Raise the panel and seek.
        w.drag(160, 425, 160, 330, seconds=0.3)
        slider = w.wait_for(lambda: (s := w.find(role="slider")) and s.y + s.h <= 460 and s,
                            timeout=5, what="the raised panel's slider")
        self.assertAlmostEqual(slider.maximum, song["duration"], delta=1)
        self.screenshot_for_review(w, "journey-2-panel-raised.png")
        target = song["duration"] - 4
        slider.set_value(target)
        w.wait_for(lambda: w.mpris()["Position"] >= target * 1e6, timeout=5,
                   what="the position after the seek")
        # The elapsed time label (left of the slider) follows.
        w.wait_for(lambda: [t for t in w.texts() if re.match(r"^00:\d\d$", t.text)
                            and t.x < 50 and int(t.text[3:]) >= target],
                   timeout=3, what="the elapsed time after the seek")
        self.assertEqual(w.mpris()["PlaybackStatus"], "Playing")
        # Lowered again for the rest of the journey.
        w.drag(160, 375, 160, 440, seconds=0.3)
        w.wait_for(lambda: w.find(role="slider") is None, timeout=5, what="the panel lowered")

        # 5. Download three tracks.
        kept = [by_title[t] for t in shown if by_title[t] is not song][:3]
        for track in kept:
            w.tap(ROW_BUTTON_X, self.row_top(w, track["title"]) + 23)
            w.wait_for(lambda: (w.home / f"{track['aid']}.mp3").exists(), timeout=15,
                       what=f"the file of {track['title']!r}")
        for track in kept:
            with urllib.request.urlopen(track["url"], context=w._ssl, timeout=10) as reply:
                self.assertEqual((w.home / f"{track['aid']}.mp3").read_bytes(), reply.read())
        w.wait_for(lambda: sorted(r["aid"] for r in self.offline(w))
                   == sorted(t["aid"] for t in kept), timeout=5, what="three offline entries")
        self.assertEqual(self.offline(w)[0], kept[0], "the record is not stored whole")
        self.assertEqual(list(w.home.glob(".*.part-*")), [])

        # 6. "Закачанные" shows exactly those three, without asking anyone.
        w.tap(*PLAYLISTS_BUTTON)
        self.slid_in(w, "Плейлисты")
        mark = len(w.requests("/method/audio.get"))
        w.tap_node(w.wait_find(role="label", name="Закачанные"))
        w.wait_for(lambda: set(self.titles(w)) == {t["title"] for t in kept}, timeout=10,
                   what="the downloaded list")
        self.assertEqual(len(w.requests("/method/audio.get")), mark)
        self.screenshot_for_review(w, "journey-3-downloaded.png")

        # 7. Network off: a downloaded track plays from its file, from the start.
        w.set_network(False)
        w.wait_for(lambda: self.corner(w) == "corner_icon.png", timeout=10,
                   what="the offline corner")
        offline_song = kept[1]
        w.reset_service()
        w.tap(150, self.row_top(w, offline_song["title"]) + 25)
        self.now_playing(w, offline_song)
        self.assertLess(w.mpris()["Position"], 3e6, "did not start from the start")
        self.heard(w, offline_song["aid"], self.wav_now(w))
        self.assertEqual(w.requests("/audio/"), [], "a downloaded track was streamed")

        # 8. Network on again.
        w.set_network(True)
        w.wait_for(lambda: self.corner(w) == "corner_icon_air.png", timeout=10,
                   what="the online corner")

        # 9. A local playlist, made and filled.
        w.tap(*PLAYLISTS_BUTTON)
        self.slid_in(w, "Плейлисты")
        w.tap_node(w.wait_find(role="push button", name="Добавить"))
        self.slid_in(w, "Новый")
        w.type(PLAYLIST)
        w.key("Return")
        w.tap_node(w.wait_find(role="push button", name="Локальный"))
        w.wait_find(role="label", name=PLAYLIST)
        entries = self.playlists(w)
        self.assertEqual([e["title"] for e in entries], [PLAYLIST])
        album_id = entries[0]["album_id"]
        self.assertRegex(album_id, r"^[A-Za-z0-9-]+$")
        row = w.wait_find(role="list item", name=PLAYLIST)
        w.tap_node(w.find(role="push button", name="Добавить записи", within=row))
        self.slid_in(w, "Добавить")
        members = [by_title[t] for t in self.titles(w)[:3]]
        for track in members:
            top = self.row_top(w, track["title"])
            w.tap(ROW_BUTTON_X, top + 23)
        w.wait_for(lambda: self.members(w, album_id) == [t["aid"] for t in members], timeout=5,
                   what="three members in the playlist's file")
        checked = [b.description for b in w.find_all(role="push button",
                                                     name="Добавить в плейлист")][:3]
        self.assertEqual(checked, ["top_button15.png"] * 3)
        self.back(w, "Добавить")

        # 10. Open it and move the last track to the top.
        w.tap_node(w.wait_find(role="label", name=PLAYLIST))
        self.slid_in(w, PLAYLIST)
        w.wait_for(lambda: self.titles(w) == [t["title"] for t in members], timeout=5,
                   what="the playlist's tracks")
        w.tap_node(w.wait_find(role="push button", name="Изменить"))
        grips = self.settled_grips(w)
        mark = w.log_mark()
        # Slowly enough for a loaded machine to see every step of the drag.
        w.drag(grips[2].center[0], grips[2].center[1], grips[0].center[0], grips[0].y + 2,
               seconds=1.5, steps=40)
        w.wait_log(re.compile(r"fromIndex: 2 +toIndex: 0"), since=mark, timeout=10)
        reordered = [members[2], members[0], members[1]]
        w.wait_for(lambda: self.members(w, album_id) == [t["aid"] for t in reordered],
                   timeout=5, what="the reordered file")
        w.tap_node(w.wait_find(role="push button", name="Готово"))
        # The rows the screen reader sees follow the move a moment later.
        w.wait_for(lambda: self.titles(w) == [t["title"] for t in reordered], timeout=5,
                   what="the reordered rows")
        self.screenshot_for_review(w, "journey-4-playlist-reordered.png")
        self.back(w, PLAYLIST)
        self.back(w, "Плейлисты")

        # 11. Search, play a result, add it.
        w.reset_service()
        w.tap(*SEARCH_BUTTON)
        self.slid_in(w, "Поиск")
        w.type("Road")
        w.key("Return")
        w.wait_for(lambda: any(r["query"].startswith("q=Road&")
                               for r in w.requests("/method/audio.search")),
                   timeout=10, what="the query at the service")
        found = w.wait_for(lambda: self.titles(w, "Найденные записи"), timeout=10,
                           what="search results")
        answer = w.service_get("/method/audio.search", q="Road", access_token=token,
                               count=200, auto_complete=1)["response"][1:]
        self.assertEqual(found, [r["title"] for r in answer][:len(found)])
        result = answer[0]
        w.tap(150, self.row_top(w, result["title"], "Найденные записи") + 25)
        self.now_playing(w, result)
        self.heard(w, result["aid"], self.wav_now(w))
        w.tap(ROW_BUTTON_X, self.row_top(w, result["title"], "Найденные записи") + 23)
        w.wait_find(name="Запись добавлена в плейлист", timeout=10)
        adds = w.requests("/method/audio.add")
        self.assertEqual([(r["query"].split("&")[0]) for r in adds], [f"aid={result['aid']}"])
        mine = w.service_get("/method/audio.get", uid=1, access_token=token)["response"]
        self.assertEqual(mine[0]["title"], result["title"])
        self.screenshot_for_review(w, "journey-5-search.png")
        self.back(w, "Поиск")

        # 12. Settings: the space line, then the cache cleared.
        w.tap(*SETTINGS_BUTTON)
        self.slid_in(w, "Настройки")
        line = w.wait_find(role="label", name=re.compile(r"^Занято: .+ {3}Доступно: .+$"))
        self.assertNotIn("bytes", line.name.split("Доступно")[0],
                         "three recordings take more than bytes")
        self.screenshot_for_review(w, "journey-6-settings.png")
        w.tap_node(w.wait_find(role="push button", name="Очистить кэш"))
        w.wait_for(lambda: not list(w.home.glob("*.mp3")), timeout=10, what="the MP3s gone")
        self.assertFalse((w.home / "offline.json").exists())
        self.assertEqual([e["title"] for e in self.playlists(w)], [PLAYLIST])
        self.assertEqual(self.members(w, album_id), [t["aid"] for t in reordered])
        # The screen leaves; the list shows no row as downloaded any more.
        w.wait_for(lambda: w.find(role="tool bar", name="Настройки") is None, timeout=5,
                   what="the settings screen gone")
        w.wait_for(lambda: not [i for i in w.find_all(role="image",
                                            description=re.compile(r"^list[23]\.png$"))],
                   timeout=5, what="no row marked as downloaded")
        w.tap(*SETTINGS_BUTTON)
        self.slid_in(w, "Настройки")
        after = w.wait_find(role="label", name=re.compile("^Занято: "))
        self.assertNotEqual(after.name, line.name)

        # 13. Sign out, confirmed: the sign-in page again, the token gone from
        # the file.
        w.tap_node(w.wait_find(role="push button", name=re.compile("^Выйти из ")))
        sheet = w.wait_find(role="dialog", name="Вы уверены?")
        w.tap_node(w.find(role="push button", name=re.compile("^Выйти из "), within=sheet))
        w.wait_find(role="text", name="Логин", timeout=30)
        self.assertEqual(w.read_settings()["access_token"], "***")
        self.assertEqual(w.read_settings()["user_id"], "1")
        self.screenshot_for_review(w, "journey-7-signed-out.png")
        self.assertIsNone(w.program_exit_code())

    def settled_grips(self, w, count=3):
        """The grips once editing mode has come in: the rows slide to make
        room for them, slowly on a loaded machine, and a press on a grip that
        is still moving lands on the row instead (a tap, not a drag). Two
        readings 0.3 s apart must agree."""
        def where():
            g = self.grips(w)
            return [(n.x, n.y, n.w, n.h) for n in g] if len(g) == count else None
        last = None

        def settled():
            nonlocal last
            now = where()
            agreed = now is not None and now == last
            last = now
            return agreed
        w.wait_for(settled, timeout=10, interval=0.3, what=f"{count} grips at rest")
        return self.grips(w)

    def grips(self, w):
        """The reorder grips of the rows on top: the control at each row's
        right end in editing mode."""
        lists = w.find_all(role="list", name=TRACK_LISTS)
        found = []
        for item in w.find_all(role="list item", within=lists[-1]) if lists else []:
            found += [c for c in item.children if c.x >= 270 and c.w < 50]
        return found

    # ---- the files -----------------------------------------------------------

    def offline(self, w):
        path = w.home / "offline.json"
        return json.loads(path.read_text("utf-8")) if path.exists() else []

    def playlists(self, w):
        path = w.home / "offline_pl.json"
        return json.loads(path.read_text("utf-8")) if path.exists() else []

    def members(self, w, album_id):
        path = w.home / f"{album_id}.json"
        return [r["aid"] for r in json.loads(path.read_text("utf-8"))] if path.exists() else []


if __name__ == "__main__":
    main()
