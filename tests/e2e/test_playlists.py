"""Playlists as a user meets them: from "Плейлисты" they make a playlist kept
on this computer and an album kept at the service, fill each from their
recordings with check marks, open it, reorder and remove its tracks in
editing mode, delete it, and go back to their own recordings."""

import json
import re
import time
from urllib.parse import parse_qsl

from driver import TestCase, main

PLAYLISTS_BUTTON = (163, 23)  # the top bar's playlists button
ADD_BUTTON = (298, 22)        # "+" on the playlists screen's bar
LIST_TOP, LIST_BOTTOM = 46, 396
SCREEN_BLUE = (0x3B, 0x5E, 0x7C)  # the track list screens' background
WHITE = (0xFF, 0xFF, 0xFF)         # the new-playlist screen's background


class Playlists(TestCase):
    deadline = 120

    # ---- reading the screens ----------------------------------------------------

    def screen(self, w, title):
        """The screen named `title` when it is showing, else None."""
        return w.find(role="filler", name=title)

    def wait_screen(self, w, title):
        """Waits until the screen has slid in and stands still at x 0."""
        def settled():
            node = self.screen(w, title)
            return node if node is not None and node.x == 0 else None
        return w.wait_for(settled, timeout=10, what=f"the screen {title!r}")

    def wait_gone(self, w, title):
        w.wait_for(lambda: self.screen(w, title) is None, timeout=10,
                   what=f"the screen {title!r} gone")

    def rows(self, w, screen):
        """The list items of a screen's list inside the list's frame."""
        node = self.screen(w, screen)
        if node is None:
            return []
        return [item for item in w.find_all(role="list item", within=node)
                if LIST_TOP <= item.y and item.y + 20 <= LIST_BOTTOM]

    def row(self, w, screen, title):
        """The list item of `screen` whose title is `title` (or starts its
        name: track rows are named "title, artist")."""
        def found():
            for item in self.rows(w, screen):
                if item.name == title or item.name.startswith(title + ", "):
                    return item
            return None
        return w.wait_for(found, timeout=10, what=f"the row {title!r} on {screen!r}")

    def row_titles(self, w, screen):
        return [item.name.split(", ")[0] for item in self.rows(w, screen)]

    def row_button(self, w, item):
        for child in w.find_all(role="push button", within=item):
            if child.x >= 260:
                return child
        return None

    def mark(self, w, screen, title):
        """The image of a track row's button on the add-items screen."""
        button = self.row_button(w, self.row(w, screen, title))
        return button.description if button else None

    def assert_player_panel_shows(self, w, background=SCREEN_BLUE):
        """The player panel stays above a section screen: below the list
        the window shows the panel, not the screen's background."""
        picture = w.picture()
        below = picture.pixel(picture.width // 2, picture.height - 4)
        self.assertNotEqual(below, background)
        # The panel's strip is drawn, not one flat colour of a screen.
        strip = picture.colours(0, picture.height * 400 // 460, picture.width,
                                picture.height * 56 // 460)
        self.assertGreater(len(strip), 3, "the panel's strip is one flat colour")

    # ---- acting -----------------------------------------------------------------

    def open_playlists(self, w):
        w.wait_find(role="list item", timeout=15)  # the main list is loaded
        w.tap(*PLAYLISTS_BUTTON)
        self.wait_screen(w, "Плейлисты")

    def create(self, w, name, kind, picture=None):
        """Makes a playlist by typing its name and choosing `kind` on the sheet
        (saving a picture of the open sheet when asked)."""
        w.tap(*ADD_BUTTON)
        self.wait_screen(w, "Новый")
        field = w.wait_find(role="text", name="Наименование")
        self.assertEqual(field.text, "")
        w.type(name)
        w.wait_for(lambda: w.find(role="text", name="Наименование").text == name,
                   timeout=5, what="the typed name")
        w.key("Return")
        sheet = w.wait_find(role="dialog", name="Добавить плейлист")
        if picture:
            w.wait_for(lambda: w.find(role="push button", name="Назад", within=sheet)
                       and w.find(role="push button", name="Назад", within=sheet).y + 44 <= 460,
                       what="the sheet risen")
            time.sleep(0.3)
            self.screenshot_for_review(w, picture)
        w.tap_node(w.wait_for(lambda: w.find(role="push button", name=kind, within=sheet),
                              what=f"the sheet's {kind!r}"))
        self.wait_gone(w, "Новый")

    def tap_row_button(self, w, screen, title):
        button = self.row_button(w, self.row(w, screen, title))
        self.assertIsNotNone(button, f"no row button on {title!r}")
        w.tap_node(button)

    def drag_row(self, w, screen, title, to_title):
        """In editing mode: drags a row by its grip onto another row's place."""
        source = self.row(w, screen, title)
        target = self.row(w, screen, to_title)
        grip = w.wait_for(lambda: w.find(name="Переместить", within=self.row(w, screen, title)),
                          what=f"the grip of {title!r}")
        x, y = grip.center
        w.drag(x, y, x, y + (target.y - source.y), seconds=0.6, steps=20)

    def delete_in_editing(self, w, screen, title):
        """In editing mode: the red control, then the "Удалить" it offers."""
        item = self.row(w, screen, title)
        control = w.wait_for(lambda: w.find(name="Удалить", within=self.row(w, screen, title)),
                             what=f"the delete control of {title!r}")
        w.tap_node(control)
        confirm = w.wait_for(
            lambda: next((b for b in w.find_all(role="push button", name="Удалить")
                          if b.x > 100 and abs(b.y - item.y) < 46), None),
            what="the confirmation button")
        w.tap_node(confirm)

    def swipe_delete(self, w, screen, title):
        item = self.row(w, screen, title)
        w.drag(250, item.y + 20, 60, item.y + 20, seconds=0.3)
        confirm = w.wait_for(
            lambda: next((b for b in w.find_all(role="push button", name="Удалить")
                          if abs(b.y - item.y) < 46), None),
            what=f"the swipe's confirmation on {title!r}")
        w.tap_node(confirm)

    def back(self, w, screen):
        node = w.wait_for(lambda: self.screen(w, screen), what=screen)
        bar = w.find(role="tool bar", within=node)
        w.tap_node(w.find(role="push button", name="Назад", within=bar))
        self.wait_gone(w, screen)

    def bar_button(self, w, screen, name):
        return w.wait_for(lambda: w.find(role="push button", name=name,
                                         within=self.screen(w, screen)),
                          what=f"{name!r} on {screen!r}")

    # ---- the service and the files -----------------------------------------------

    def albums(self, w):
        return w.service_get("/method/audio.getAlbums", uid=1, access_token=w.token())["response"][1:]

    def album_aids(self, w, album_id):
        answer = w.service_get("/method/audio.get", album_id=album_id, uid=1,
                               access_token=w.token())
        return [t["aid"] for t in answer["response"]]

    def index(self, w):
        return json.loads((w.home / "offline_pl.json").read_text("utf-8"))

    def stored(self, w, playlist_id):
        return json.loads((w.home / f"{playlist_id}.json").read_text("utf-8"))

    def gets(self, w):
        """The audio.get requests the service received (not audio.getAlbums)."""
        return [r for r in w.requests(path_prefix="/method/audio.get")
                if r["path"] == "/method/audio.get"]

    def params(self, request):
        return parse_qsl(request["query"], keep_blank_values=True)

    # ---- the journeys --------------------------------------------------------------

    def test_the_player_panel_stays_above_the_new_playlist_screen(self):
        w = self.start(returning_user=True)
        self.open_playlists(w)
        w.tap(*ADD_BUTTON)
        self.wait_screen(w, "Новый")
        w.wait_find(role="text", name="Наименование")
        self.assert_player_panel_shows(w, background=WHITE)
        # The panel's controls read as showing: nothing lies over them.
        self.assertIsNotNone(w.find(role="push button", name=re.compile("^(Воспроизвести|Пауза)$")),
                             "the panel's play button")
        self.screenshot_for_review(w, "playlists-new-with-panel.png")

    def test_a_local_playlist_made_filled_reordered_and_deleted(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        first, second, third = tracks[0], tracks[2], tracks[3]
        self.open_playlists(w)

        self.create(w, "Дорога домой", "Локальный")
        self.row(w, "Плейлисты", "Дорога домой")
        self.row(w, "Плейлисты", "Любимое")  # the service's albums below
        self.screenshot_for_review(w, "playlists-three-sections.png")
        index = self.index(w)
        self.assertEqual(len(index), 1)
        self.assertEqual(index[0]["title"], "Дорога домой")
        playlist_id = index[0]["album_id"]
        self.assertRegex(playlist_id, r"^[0-9A-Za-z-]+$")
        self.assertFalse((w.home / f"{playlist_id}.json").exists())

        # Filling it: each press stores the whole record and marks the row.
        self.tap_row_button(w, "Плейлисты", "Дорога домой")
        self.wait_screen(w, "Добавить")
        for track in (first, second, third):
            self.assertEqual(self.mark(w, "Добавить", track["title"]), "top_button16.png")
        mark = w.log_mark()
        for track in (first, second, third):
            self.tap_row_button(w, "Добавить", track["title"])
            w.wait_for(lambda: self.mark(w, "Добавить", track["title"]) == "top_button15.png",
                       what=f"the check mark of {track['title']!r}")
        self.assertEqual(self.mark(w, "Добавить", tracks[1]["title"]), "top_button16.png")
        w.wait_log(f"f_path: {w.home / playlist_id}.json", since=mark)
        self.assertEqual(self.stored(w, playlist_id), [first, second, third])
        self.assert_player_panel_shows(w)
        self.screenshot_for_review(w, "playlists-add-items-marks.png")
        self.back(w, "Добавить")

        # Opened: its name in the bar and its tracks in the stored order.
        w.tap_node(self.row(w, "Плейлисты", "Дорога домой"))
        self.wait_screen(w, "Дорога домой")
        w.wait_for(lambda: self.row_titles(w, "Дорога домой")
                   == [first["title"], second["title"], third["title"]],
                   what="the playlist's three tracks")

        # Editing: the last dragged to the top, then the middle one deleted.
        w.tap_node(self.bar_button(w, "Дорога домой", "Изменить"))
        self.bar_button(w, "Дорога домой", "Готово")
        mark = w.log_mark()
        self.drag_row(w, "Дорога домой", third["title"], first["title"])
        w.wait_log("fromIndex: 2   toIndex: 0 ", since=mark)
        w.wait_for(lambda: [t["aid"] for t in self.stored(w, playlist_id)]
                   == [third["aid"], first["aid"], second["aid"]], what="the moved order stored")
        w.wait_for(lambda: self.row_titles(w, "Дорога домой")
                   == [third["title"], first["title"], second["title"]], what="the moved order")
        self.screenshot_for_review(w, "playlists-playlist-editing.png")
        self.assert_player_panel_shows(w)
        self.delete_in_editing(w, "Дорога домой", first["title"])
        w.wait_for(lambda: [t["aid"] for t in self.stored(w, playlist_id)]
                   == [third["aid"], second["aid"]], what="the row deleted from the file")
        w.wait_for(lambda: self.row_titles(w, "Дорога домой") == [third["title"], second["title"]],
                   what="the row gone from the list")

        # Back ends editing; the next opening starts outside it.
        self.back(w, "Дорога домой")
        w.tap_node(self.row(w, "Плейлисты", "Дорога домой"))
        self.wait_screen(w, "Дорога домой")
        self.bar_button(w, "Дорога домой", "Изменить")
        self.back(w, "Дорога домой")

        # Deleted by a swipe: its entry and its file go.
        self.swipe_delete(w, "Плейлисты", "Дорога домой")
        w.wait_for(lambda: "Дорога домой" not in self.row_titles(w, "Плейлисты"),
                   what="the playlist's row gone")
        self.assertEqual(self.index(w), [])
        self.assertFalse((w.home / f"{playlist_id}.json").exists())

        # "Назад" brings back the user's own recordings.
        asked = len(self.gets(w))
        self.back(w, "Плейлисты")
        w.wait_for(lambda: len(self.gets(w)) > asked,
                   timeout=10, what="the user's recordings asked for again")
        self.row(w, "Мои аудиозаписи", first["title"])
        self.assertIsNone(self.screen(w, "Дорога домой"))

    def test_an_album_at_the_service_made_filled_reordered_and_deleted(self):
        w = self.start(returning_user=True)
        tracks = w.account_tracks()
        name = "Rock & Roll Mix"
        self.open_playlists(w)
        self.create(w, name, "Альбом на 127.0.0.1", picture="playlists-new-sheet.png")
        added = w.requests(path_prefix="/method/audio.addAlbum")
        self.assertEqual(len(added), 1, added)
        params = self.params(added[0])
        self.assertEqual([key for key, _ in params], ["title", "access_token"], added[0]["query"])
        self.assertEqual(params[0][1], name)
        self.row(w, "Плейлисты", name)
        album = next(a for a in self.albums(w) if a["title"] == name)
        self.assertEqual(self.album_aids(w, album["album_id"]), [])

        # Filling it: the mark shows only once the service took the track and
        # the album was fetched again (that answer held back here).
        asked = len(self.gets(w))
        self.tap_row_button(w, "Плейлисты", name)
        self.wait_screen(w, "Добавить")
        # The user's recordings and the album's present content are asked for.
        w.wait_for(lambda: len(self.gets(w)) >= asked + 2, timeout=10, what="the lists asked for")
        chosen = [tracks[4], tracks[1], tracks[5]]
        for track in chosen:
            w.wait_for(lambda: self.mark(w, "Добавить", track["title"]) == "top_button16.png",
                       what=f"no mark on {track['title']!r}")
        asked = len(self.gets(w))
        w.add_fault({"path": "/method/audio.get", "times": 1, "delay_ms": 2500})
        self.tap_row_button(w, "Добавить", chosen[0]["title"])
        refetch = w.wait_for(lambda: self.gets(w)[asked:], timeout=5, what="the album asked again")
        self.assertIn(("album_id", str(album["album_id"])), self.params(refetch[0]))
        self.assertEqual(len(w.requests(path_prefix="/method/audio.moveToAlbum")), 1)
        self.assertEqual(self.mark(w, "Добавить", chosen[0]["title"]), "top_button16.png")
        w.wait_for(lambda: self.mark(w, "Добавить", chosen[0]["title"]) == "top_button15.png",
                   timeout=10, what="the mark after both answers")
        for track in chosen[1:]:
            self.tap_row_button(w, "Добавить", track["title"])
            w.wait_for(lambda: self.mark(w, "Добавить", track["title"]) == "top_button15.png",
                       timeout=10, what=f"the mark of {track['title']!r}")
        moves = w.requests(path_prefix="/method/audio.moveToAlbum")
        self.assertEqual([dict(self.params(r))["aids"] for r in moves],
                         [str(t["aid"]) for t in chosen])
        self.assertEqual(sorted(self.album_aids(w, album["album_id"])),
                         sorted(t["aid"] for t in chosen))
        self.back(w, "Добавить")

        # Opened and reordered: the service is told the new neighbours and the
        # album is fetched again.
        w.tap_node(self.row(w, "Плейлисты", name))
        self.wait_screen(w, name)
        shown = w.wait_for(lambda: (lambda t: t if len(t) == 3 else None)(
            self.row_titles(w, name)), what="the album's three tracks")
        by_title = {t["title"]: t for t in chosen}
        order = [by_title[title]["aid"] for title in shown]
        w.tap_node(self.bar_button(w, name, "Изменить"))
        self.bar_button(w, name, "Готово")
        asked = len(self.gets(w))
        self.screenshot_for_review(w, "playlists-album-editing.png")
        self.drag_row(w, name, shown[2], shown[0])
        reorder = w.wait_for(lambda: w.requests(path_prefix="/method/audio.reorder"),
                             timeout=5, what="the reorder")[0]
        self.assertEqual([key for key, _ in self.params(reorder)],
                         ["aid", "after", "before", "access_token"])
        sent = dict(self.params(reorder))
        self.assertEqual((sent["aid"], sent["after"], sent["before"]),
                         (str(order[2]), "0", str(order[0])))
        w.wait_for(lambda: len(self.gets(w)) > asked,
                   timeout=5, what="the album asked for again")
        self.assertEqual(self.album_aids(w, album["album_id"]), [order[2], order[0], order[1]])
        w.wait_for(lambda: self.row_titles(w, name) == [shown[2], shown[0], shown[1]],
                   what="the new order shown")
        w.tap_node(self.bar_button(w, name, "Готово"))
        self.back(w, name)

        # Deleted by a swipe: the service is asked and the row goes.
        self.swipe_delete(w, "Плейлисты", name)
        deleted = w.wait_for(lambda: w.requests(path_prefix="/method/audio.deleteAlbum"),
                             timeout=5, what="the deletion")
        self.assertEqual(dict(self.params(deleted[0]))["album_id"], str(album["album_id"]))
        w.wait_for(lambda: name not in self.row_titles(w, "Плейлисты"), timeout=10,
                   what="the album's row gone")
        self.assertNotIn(name, [a["title"] for a in self.albums(w)])

        self.back(w, "Плейлисты")
        self.row(w, "Мои аудиозаписи", tracks[0]["title"])


if __name__ == "__main__":
    main()
