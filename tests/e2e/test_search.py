"""Searching the catalogue as a user does: a typed Cyrillic query goes out
whole and escaped and its answer fills the list; a newer search wins over an
older one still on its way; a found track plays at once and its row button
adds it to the user's recordings, a refusal showing as one. Without network the
bar searches the downloaded recordings as the user types, and they play."""

import json
import time
from urllib.parse import unquote

from driver import TestCase, aid_pitch, main, same_pitch

SEARCH_BUTTON = (103, 23)   # the top bar's search button
SEARCH_FIELD = (150, 66)    # inside the search bar's text field, clear of its buttons
ROW_BUTTON_X = 293          # a row's button, 270 + 46 / 2
ADDED = "Запись добавлена в плейлист"


class Search(TestCase):
    deadline = 120

    def catalogue(self, w, query):
        """What the service itself finds for `query`: its records, count dropped."""
        answer = w.service_get("/method/audio.search", q=query, access_token=w.token(),
                               count=200, auto_complete=1)
        return answer["response"][1:]

    def own_recordings(self, w):
        return w.service_get("/method/audio.get", uid=1, access_token=w.token())["response"]

    def app_searches(self, w):
        """The searches the program sent (the test's own look-ups left out)."""
        return [r for r in w.requests("/method/audio.search")
                if r["headers"].get("User-Agent", "").startswith("plastinka/")]

    def found_list(self, w):
        return w.find(role="list", name="Найденные записи")

    def shown_rows(self, w):
        """The found list's rows in sight, as "title, artist" (less the state a
        downloaded row found without network ends with)."""
        found = self.found_list(w)
        if not found:
            return []
        return [n.name.removesuffix(", загружено")
                for n in w.find_all(role="list item", within=found)]

    def row_names(self, records):
        return [f"{r['title']}, {r['artist']}" for r in records]

    def open_search(self, w):
        w.wait_for(lambda: w.find(role="list", name="Мои аудиозаписи") and
                   w.find_all(role="list item", within=w.find(role="list", name="Мои аудиозаписи")),
                   timeout=15, what="the user's recordings")
        mark = w.log_mark()
        w.tap(*SEARCH_BUTTON)
        w.wait_find(role="tool bar", name="Поиск")
        # Opening searches the text left in the bar (none yet).
        w.wait_log("] found ", since=mark, timeout=10)

    def search(self, w, text):
        """Types a new query into the bar and presses Return."""
        w.tap(*SEARCH_FIELD)
        w.key("ctrl+a")
        w.type(text)
        w.key("Return")

    def wait_rows(self, w, records, what):
        expected = self.row_names(records)
        w.wait_for(lambda: (rows := self.shown_rows(w)) and rows == expected[:len(rows)],
                   timeout=10, what=what)

    def test_a_typed_query_goes_out_escaped_and_only_the_latest_search_is_shown(self):
        w = self.start(returning_user=True)
        self.open_search(w)
        token = w.read_settings()["access_token"]

        mark = w.log_mark()
        before = len(self.app_searches(w))
        self.search(w, "Дорога домой")
        w.wait_for(lambda: len(self.app_searches(w)) > before, timeout=10,
                   what="the search request")
        sent = self.app_searches(w)[-1]["query"]
        # Space as %20, each Cyrillic letter as its two UTF-8 bytes, nothing
        # else added: exactly the four parameters, in order.
        escaped = ("%D0%94%D0%BE%D1%80%D0%BE%D0%B3%D0%B0%20"
                   "%D0%B4%D0%BE%D0%BC%D0%BE%D0%B9")
        self.assertEqual(sent.split("&"), [f"q={escaped}", f"access_token={token}",
                                           "count=200", "auto_complete=1"])
        found = self.catalogue(w, "Дорога домой")
        self.assertGreater(len(found), 7, "the demo catalogue should fill the screen")
        w.wait_log(f"] found {len(found)}", since=mark, timeout=10)
        self.wait_rows(w, found, "the found rows")
        # Found rows carry the add button and no status image.
        found_list = self.found_list(w)
        self.assertTrue(all(b.description == "top_button12.png"
                            for b in w.find_all(role="push button", within=found_list)))
        self.assertEqual([i for i in w.find_all(role="image", within=found_list)
                          if i.description], [])
        self.assertEqual(w.find(name="Добавить в мои аудиозаписи", description="top_button12.png").y, 406)
        # The bar's icons are named for a screen reader.
        bar = w.find(name="Строка поиска")
        self.assertEqual([b.name for b in w.find_all(role="push button", within=bar)][:2],
                         ["Поиск", "Очистить"])
        self.screenshot_for_review(w, "search-results.png")

        # A second search before the first has answered: only the second shows.
        w.add_fault({"path": "/method/audio.search", "times": 1, "delay_ms": 3000})
        before = len(self.app_searches(w))
        mark = w.log_mark()
        self.search(w, "Метель")
        w.wait_for(lambda: len(self.app_searches(w)) > before, timeout=10,
                   what="the first search at the service")
        self.search(w, "Северное")
        second = self.catalogue(w, "Северное")
        first = self.catalogue(w, "Метель")
        self.assertTrue(second and first and self.row_names(first) != self.row_names(second))
        w.wait_log(f"] found {len(second)}", since=mark, timeout=10)
        self.wait_rows(w, second, "the second search's rows")
        # Well past the first answer's delay: the rows stay the second
        # search's, and only one answer was ever taken.
        time.sleep(3.5)
        self.wait_rows(w, second, "the second search's rows, still")
        self.assertEqual(len([line for line in w.log_since(mark) if "] found " in line]), 1)
        queries = [unquote(r["query"].split("&")[0][2:])
                   for r in self.app_searches(w)[before:]]
        self.assertEqual(queries, ["Метель", "Северное"])

    def test_a_found_track_plays_and_its_row_button_adds_it(self):
        w = self.start(returning_user=True)
        self.open_search(w)
        query = "Дорога домой"
        found = self.catalogue(w, query)
        own_aids = {r["aid"] for r in self.own_recordings(w)}
        # A track of another account, so adding it is visible at the service.
        pick = next(r for r in found if r["aid"] not in own_aids)
        row = found.index(pick)
        self.assertLess(row, 4, "the picked track and the next must be in sight")
        self.search(w, query)
        self.wait_rows(w, found, "the found rows")
        row_top = 86 + 50 * row

        # Tapping the row plays it: its own tone comes out.
        w.tap(150, row_top + 15)
        w.wait_for(lambda: w.wav.exists() and w.wav_seconds() > 1.6, timeout=20,
                   what="a second and a half of sound")
        self.assertTrue(same_pitch(w.wav_pitch(0.5, 1.5), aid_pitch(pick["aid"])),
                        f"played {w.wav_pitch(0.5, 1.5)} Hz, not the tone of aid {pick['aid']}")
        self.assertTrue(w.requests(f"/audio/{pick['aid']}.mp3"))

        # Raising the panel shortens the found list from below; it stays under
        # the search bar.
        w.drag(160, 440, 160, 380, seconds=0.3)
        w.wait_for(lambda: (p := w.find(name="Плеер")) and p.y == 346, timeout=5,
                   what="the panel raised")
        w.wait_for(lambda: (f := self.found_list(w)) and (f.x, f.y, f.w, f.h) == (0, 86, 320, 260),
                   timeout=5, what="the found list 50 points shorter")

        # The row button adds it to the user's recordings: the overlay says
        # so and the service's list grows by that track.
        count = len(self.own_recordings(w))
        w.tap(ROW_BUTTON_X, row_top + 23)
        w.wait_find(name=ADDED, timeout=10)
        added = w.requests("/method/audio.add")
        self.assertEqual(len(added), 1)
        self.assertIn(f"aid={pick['aid']}", added[0]["query"].split("&"))
        self.assertIn(f"oid={pick['owner_id']}", added[0]["query"].split("&"))
        mine = self.own_recordings(w)
        self.assertEqual(len(mine), count + 1)
        self.assertIn((pick["title"], pick["artist"]),
                      [(r["title"], r["artist"]) for r in mine])
        self.screenshot_for_review(w, "search-added.png")
        w.wait_for(lambda: not w.find(name=ADDED), timeout=10, what="the overlay gone")

        # A refusal by the service is shown as one, not as a success.
        w.add_fault({"path": "/method/audio.add", "times": 1,
                     "body": '{"error":{"error_code":15,"error_msg":"Access denied"}}'})
        w.tap(ROW_BUTTON_X, row_top + 23)
        w.wait_find(name="Access denied", timeout=10)
        self.assertIsNone(w.find(name=ADDED))
        w.wait_log("error: Access denied")
        w.wait_for(lambda: not w.find(name="Access denied"), timeout=10,
                   what="the error overlay gone")

        # The panel's own button adds the track that plays: choose the next
        # row, then press it.
        other = found[row + 1]
        w.tap(150, row_top + 50 + 15)
        w.wait_for(lambda: w.requests(f"/audio/{other['aid']}.mp3"), timeout=10,
                   what="the next found track streaming")
        w.tap_node(w.wait_find(role="push button", name="Добавить в мои аудиозаписи",
                               description="top_button12.png"))
        w.wait_find(name=ADDED, timeout=10)
        self.assertIn(f"aid={other['aid']}", w.requests("/method/audio.add")[-1]["query"])

        # "Назад": the user's recordings again, the added one among them, and
        # the panel's button downloads once more.
        w.tap_node(w.wait_find(role="push button", name="Назад"))
        w.wait_for(lambda: w.find(name="Загрузить", description="top_button9.png"), timeout=5,
                   what="the download button's own image")
        w.wait_for(lambda: not w.find(role="tool bar", name="Поиск"), timeout=5,
                   what="the search screen gone")
        mine = self.row_names(self.own_recordings(w))
        self.assertIn(f"{pick['title']}, {pick['artist']}", mine)

        def main_rows():
            main_list = w.find(role="list", name="Мои аудиозаписи")
            # Less the state each of the user's rows ends with.
            return [n.name.rsplit(", ", 1)[0]
                    for n in w.find_all(role="list item", within=main_list)]
        w.wait_for(lambda: (rows := main_rows()) and rows == mine[:len(rows)], timeout=10,
                   what="the user's recordings, reloaded")

    def test_without_network_the_downloaded_recordings_are_searched_as_one_types(self):
        w = self.start(returning_user=True, network=False, program=False)
        tracks = {t["title"]: t for t in w.account_tracks()}
        # Downloaded in an earlier session: two of "Ёлка и Ель" and two others.
        kept = [tracks[title] for title in
                ("Белые ночи", "Новогодняя", "Localhost Blues", "Ёжик в тумане")]
        w.home.mkdir(parents=True, exist_ok=True)
        for track in kept:
            (w.home / f"{track['aid']}.mp3").write_bytes(w.fetch(track["url"]))
        (w.home / "offline.json").write_text(json.dumps(kept, ensure_ascii=False), "utf-8")
        w.start_program()
        w.wait_row("Белые ночи", timeout=15)

        mark = w.log_mark()
        w.tap(*SEARCH_BUTTON)
        w.wait_find(role="tool bar", name="Поиск")
        # The empty bar finds every downloaded recording.
        w.wait_log("] found 4 downloaded", since=mark, timeout=10)
        self.wait_rows(w, kept, "every downloaded recording")

        # Typed with "е" and in small letters, no Return: "Ёлка и Ель" is found
        # after a short pause, and the keyboard stays in the bar.
        w.tap(*SEARCH_FIELD)
        w.type("елка")
        elka = [kept[1], kept[3]]
        w.wait_for(lambda: self.shown_rows(w) == self.row_names(elka), timeout=5,
                   what="the two recordings of Ёлка и Ель")
        # One more word narrows it down: artist and title together.
        w.type(" ЁЖ")
        w.wait_for(lambda: self.shown_rows(w) == self.row_names([kept[3]]), timeout=5,
                   what="only Ёжик в тумане")
        w.key("BackSpace")
        w.key("BackSpace")
        w.key("BackSpace")
        w.wait_for(lambda: self.shown_rows(w) == self.row_names(elka), timeout=5,
                   what="both again")
        self.assertEqual(self.app_searches(w), [], "nothing may be asked of the service")
        # Nothing can be added offline: the rows have no button.
        found_list = self.found_list(w)
        self.assertEqual(w.find_all(role="push button", within=found_list), [])
        self.assertEqual(w.find_all(role="image", within=found_list, description="list1.png"), [])
        self.screenshot_for_review(w, "search-offline-results.png")

        # A tap plays the found recording from its file.
        hedgehog = kept[3]
        w.reset_service()  # the test's own fetches forgotten
        w.tap(150, 86 + 50 + 15)
        w.wait_for(lambda: w.wav.exists() and w.wav_seconds() > 1.6, timeout=20,
                   what="a second and a half of sound")
        self.assertTrue(same_pitch(w.wav_pitch(0.5, 1.5), aid_pitch(hedgehog["aid"])),
                        f"played {w.wav_pitch(0.5, 1.5)} Hz, not the tone of aid "
                        f"{hedgehog['aid']}")
        self.assertEqual(w.requests(f"/audio/{hedgehog['aid']}.mp3"), [])
        self.assertEqual(w.mpris()["Metadata"]["xesam:title"], hedgehog["title"])

        # The network is back: the same text goes to the service, which
        # knows no "е" for "ё", so the rows go; a new query's rows carry the
        # add button again.
        w.set_network(True)
        w.wait_for(lambda: self.app_searches(w), timeout=10, what="a search at the service")
        self.assertEqual(unquote(self.app_searches(w)[-1]["query"].split("&")[0][2:]), "елка")
        self.assertEqual(self.catalogue(w, "елка"), [])
        w.wait_for(lambda: self.shown_rows(w) == [], timeout=10, what="the service's no rows")
        self.search(w, "Северное")
        found = self.catalogue(w, "Северное")
        self.assertTrue(found)
        self.wait_rows(w, found, "the service's rows")
        buttons = w.find_all(role="push button", within=self.found_list(w))
        self.assertTrue(buttons)
        self.assertTrue(all(b.description == "top_button12.png" for b in buttons))

if __name__ == "__main__":
    main()
