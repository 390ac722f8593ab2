"""The settings screen as a user meets it: the profile photo and the line of
used and free space, clearing the downloads (and only them) so the main list
loses its downloaded marks, and signing out: asked first, cancelled without a
trace, confirmed into the sign-in page, or kept to the downloaded list while
the network is away."""

import json
import os
import re
import urllib.request

from driver import TestCase, main

SETTINGS_BUTTON = (283, 23)  # the top bar's settings button
SPACE = re.compile(r"^Занято: (.+)   Доступно: (\d+\.\d+) (KB|MB|GB)$")
SIGN_OUT = "Выйти из 127.0.0.1"
UNIT = {"KB": 1024, "MB": 1024 ** 2, "GB": 1024 ** 3}


def size_text(n):
    """A byte count as the settings screen writes it."""
    if n == 0:
        return "Empty"
    if n < 1024:
        return f"{n} bytes"
    if n < 1024 ** 2:
        return f"{n / 1024:.1f} KB"
    if n < 1024 ** 3:
        return f"{n / 1024 ** 2:.2f} MB"
    return f"{n / 1024 ** 3:.3f} GB"


def du_bytes(folder):
    """Everything below `folder`, folders and links by their own size (du -sb)."""
    total = 0
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            total += os.lstat(os.path.join(root, name)).st_size
    return total


def free_bytes(folder):
    stat = os.statvfs(folder)
    return stat.f_bavail * stat.f_frsize


class Settings(TestCase):
    deadline = 120

    def recordings(self, w):
        return w.service_get("/method/audio.get", uid=1, access_token=w.token())["response"]

    def keep_downloaded(self, w, records):
        """Puts the records' MP3 files and offline.json in the documents
        folder, as finished downloads leave them."""
        for record in records:
            with urllib.request.urlopen(record["url"], context=w._ssl, timeout=10) as reply:
                (w.home / f"{record['aid']}.mp3").write_bytes(reply.read())
        (w.home / "offline.json").write_text(json.dumps(records, ensure_ascii=False), "utf-8")

    def status_of(self, w, record):
        """The status image of the record's row in the main list."""
        main_list = w.find(role="list", name="Мои аудиозаписи")
        for item in w.find_all(role="list item", within=main_list):
            if item.name.startswith(f"{record['title']}, {record['artist']}, "):
                image = w.find(role="image", within=item)
                return image.description if image else None
        return None

    def open_settings(self, w):
        w.tap(*SETTINGS_BUTTON)
        w.wait_find(role="tool bar", name="Настройки")
        return w.wait_for(lambda: w.find(role="label", name=SPACE), timeout=10,
                          what="the space line")

    def app_requests(self, w, path_prefix):
        """The requests the program sent (the test's own look-ups left out)."""
        return [r for r in w.requests(path_prefix)
                if r["headers"].get("User-Agent", "").startswith("plastinka/")]

    def signed_out_requests(self, w):
        """The program's requests that carry the signed-out token "***"."""
        return [r for r in self.app_requests(w, "/method/")
                if re.search(r"access_token=(\*\*\*|%2A%2A%2A)(&|$)", r["query"])]

    def sheet(self, w):
        return w.find(role="dialog")

    def test_space_photo_and_clearing_the_cache_of_downloads_only(self):
        w = self.start(returning_user=True, program=False)
        tracks = self.recordings(w)
        kept = tracks[:2]
        self.keep_downloaded(w, kept)
        survivors = {"x.MP3": b"upper-case extension", "sub/7.mp3": b"in a sub-folder",
                     "offline_pl.json": '[{"title":"Мой","album_id":"8F3A-22"}]'.encode(),
                     "8F3A-22.json": json.dumps(tracks[2:4]).encode()}
        for name, body in survivors.items():
            (w.home / name).parent.mkdir(exist_ok=True)
            (w.home / name).write_bytes(body)
        w.start_program()
        for record in kept:
            w.wait_for(lambda: self.status_of(w, record) == "list2.png", timeout=15,
                       what=f"the downloaded mark of {record['title']!r}")
        self.assertEqual(self.status_of(w, tracks[2]), "list1.png")

        # The photo area is black until the photo comes.
        photo = (0, 60, 320, 40)  # below the top shadow
        free_before = free_bytes(w.home)
        space = self.open_settings(w)
        free_after = free_bytes(w.home)
        used, free, unit = SPACE.match(space.name).groups()
        self.assertEqual(used, size_text(du_bytes(w.home)))
        # Other programs write to the same disk meanwhile: the figure lies
        # between the free space before and after, give or take its rounding.
        self.assertGreaterEqual(float(free) * UNIT[unit], min(free_before, free_after) * 0.995)
        self.assertLessEqual(float(free) * UNIT[unit], max(free_before, free_after) * 1.005)
        w.wait_for(lambda: w.requests("/photo/1_200.png"), timeout=10, what="the photo request")
        w.wait_for(lambda: len(w.picture().colours(*photo)) > 8, timeout=10,
                   what="the photo painted")
        users = self.app_requests(w, "/method/users.get")
        self.assertEqual(len(users), 1)
        self.assertIn("fields=photo,photo_medium,photo_big,photo_rec", users[0]["query"])
        self.screenshot_for_review(w, "settings.png")

        # Clearing: the top-level MP3 files and offline.json go, nothing else;
        # the screen leaves and the main list drops the downloaded marks.
        w.tap_node(w.find(role="push button", name="Очистить кэш"))
        w.wait_for(lambda: not w.find(role="tool bar", name="Настройки"), timeout=5,
                   what="the settings screen gone")
        for record in kept:
            w.wait_for(lambda: self.status_of(w, record) == "list1.png", timeout=10,
                       what=f"no downloaded mark on {record['title']!r}")
        left = sorted(str(p.relative_to(w.home)) for p in w.home.rglob("*"))
        self.assertEqual(left, sorted(["8F3A-22.json", "offline_pl.json", "settings.plist", "sub",
                                       "sub/7.mp3", "x.MP3"]))
        for name, body in survivors.items():
            self.assertEqual((w.home / name).read_bytes(), body)

        # The space line says so on the next visit.
        space = self.open_settings(w)
        self.assertEqual(SPACE.match(space.name).group(1), size_text(du_bytes(w.home)))

    def test_sign_out_asks_first_and_cancelling_changes_nothing(self):
        w = self.start(returning_user=True)
        token = w.read_settings()["access_token"]
        self.open_settings(w)

        w.tap_node(w.find(role="push button", name=SIGN_OUT))
        sheet = w.wait_for(lambda: self.sheet(w), what="the question")
        self.assertTrue(w.find(role="label", name="Вы уверены?", within=sheet))
        self.screenshot_for_review(w, "settings-sign-out-question.png")
        w.tap_node(w.find(role="push button", name="Назад", within=sheet))
        w.wait_for(lambda: not self.sheet(w), what="the question gone")
        self.assertEqual(w.read_settings()["access_token"], token)
        self.assertTrue(w.find(role="tool bar", name="Настройки"))
        self.assertIsNone(w.find(name="Вход"))

        mark = w.log_mark()
        w.tap_node(w.find(role="push button", name=SIGN_OUT))
        sheet = w.wait_for(lambda: self.sheet(w), what="the question again")
        w.tap_node(w.find(role="push button", name=SIGN_OUT, within=sheet))
        # The stored token is gone, and the check with "***" leads to the
        # service's sign-in page.
        w.wait_for(lambda: w.read_settings()["access_token"] == "***", what="*** stored")
        w.wait_find(name="Вход", timeout=10)
        w.wait_log(re.compile(r"webView\.request\.URL .*/authorize"), since=mark, timeout=15)
        self.assertNotIn(token, "\n".join(w.log_lines()))
        self.screenshot_for_review(w, "settings-signed-out.png")

    def test_signing_out_offline_keeps_the_downloaded_list_until_the_network_returns(self):
        w = self.start(returning_user=True, network=False, program=False)
        kept = self.recordings(w)[:2]
        self.keep_downloaded(w, kept)
        w.start_program()
        w.wait_for(lambda: all(self.status_of(w, r) == "list2.png" for r in kept), timeout=15,
                   what="the downloaded list")
        self.open_settings(w)
        w.tap_node(w.find(role="push button", name=SIGN_OUT))
        sheet = w.wait_for(lambda: self.sheet(w), what="the question")
        w.tap_node(w.find(role="push button", name=SIGN_OUT, within=sheet))
        w.wait_for(lambda: w.read_settings()["access_token"] == "***", what="*** stored")
        w.wait_for(lambda: not w.find(role="tool bar", name="Настройки"), timeout=5,
                   what="the settings screen gone")
        # Offline: the downloaded list stays and the signed-out token is not
        # checked with the service yet.
        self.assertTrue(all(self.status_of(w, r) == "list2.png" for r in kept))
        self.assertIsNone(w.find(name="Вход"))
        self.assertEqual(self.signed_out_requests(w), [])

        # With the network back, the next check leads to the sign-in page.
        w.set_network(True)
        w.wait_find(name="Вход", timeout=15)
        self.assertTrue(self.signed_out_requests(w))


if __name__ == "__main__":
    main()
