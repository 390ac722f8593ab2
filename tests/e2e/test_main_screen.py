"""The main screen as a user meets it: online the account's recordings, with
no network only the downloaded ones and not a single request, and the list
following the network as it goes and comes back."""

import json

from driver import TestCase, main

LIST_X, LIST_Y = 140, 220  # inside the main list


class MainScreen(TestCase):
    deadline = 400

    def titles(self, w):
        answer = w.service_get("/method/audio.get", uid=1, access_token=w.token())
        return [t["title"] for t in answer["response"]]

    def corner(self, w):
        node = w.find(name="Сеть")
        return node.description if node else None

    def test_online_the_whole_list_of_recordings_can_be_scrolled_through(self):
        w = self.start(returning_user=True)
        titles = self.titles(w)
        self.assertGreaterEqual(len(titles), 40)
        w.wait_for(lambda: titles[0] in w.shown_titles(), timeout=15,
                   what="the first recording's title")
        self.assertEqual(self.corner(w), "corner_icon_air.png")
        seen = set()
        for _ in range(len(titles)):
            seen |= w.shown_titles() & set(titles)
            if titles[-1] in seen:
                break
            w.scroll(LIST_X, LIST_Y, clicks=-2)
        self.assertEqual(seen, set(titles))

    def test_offline_only_the_downloaded_list_shows_and_nothing_is_asked(self):
        w = self.start(returning_user=True, network=False, program=False)
        kept = [
            {"aid": 3, "owner_id": 1, "artist": "Кэш", "title": "Сохранённая первая",
             "url": "https://127.0.0.1:9/audio/3.mp3"},
            {"aid": 5, "owner_id": 1, "artist": "Кэш", "title": "Сохранённая вторая",
             "url": "https://127.0.0.1:9/audio/5.mp3"},
        ]
        (w.home / "offline.json").write_text(json.dumps(kept, ensure_ascii=False))
        w.start_program()
        w.wait_for(lambda: {"Сохранённая первая", "Сохранённая вторая"} <= w.shown_titles(),
                   timeout=15, what="the downloaded titles")
        self.assertEqual(self.corner(w), "corner_icon.png")
        w.wait_log("settings loaded")
        self.assertEqual(w.requests("/method/"), [])

        # The network comes back: the corner at once, the account's list next.
        w.set_network(True)
        w.wait_for(lambda: self.corner(w) == "corner_icon_air.png", timeout=10,
                   what="the corner image of a reachable network")
        titles = self.titles(w)
        w.wait_for(lambda: titles[0] in w.shown_titles(), timeout=15,
                   what="the account's list")

        # It goes again: the corner at once, the downloaded list 2 s later.
        w.set_network(False)
        w.wait_for(lambda: self.corner(w) == "corner_icon.png", timeout=10,
                   what="the corner image of a lost network")
        self.assertIn(titles[0], w.shown_titles())
        w.wait_for(lambda: "Сохранённая первая" in w.shown_titles(), timeout=10,
                   what="the downloaded list again")


if __name__ == "__main__":
    main()
