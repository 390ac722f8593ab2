"""Every screen at QT_SCALE_FACTOR 1 and 2, saved as PNG for review by eye
(hidpi/scale-N/ in the test's output folder): crisp artwork, no clipped
text, nothing laid out in device pixels. The checks here are the ones a
program can make: the window is 320 x 460 points at either scale, the
controls sit at the same points, and the doubled window is drawn at its own
resolution, not blown up from the small one."""

from driver import TestCase, main

SEARCH, PLAYLISTS, DOWNLOADS, SETTINGS = (103, 23), (163, 23), (223, 23), (283, 23)
ROW_BUTTON_X = 293


class HiDpi(TestCase):
    deadline = 150

    def bar(self, w, title):
        for node in w.find_all(role="tool bar", name=title):
            if node.x == 0 and node.y == 0:
                return node
        return None

    def on_top(self, w, title):
        w.wait_for(lambda: self.bar(w, title), timeout=10, what=f"the screen {title!r}")

    def gone(self, w, title):
        # Wholly out of the window: a tap meanwhile would land on it.
        w.wait_for(lambda: not w.find_all(role="tool bar", name=title), timeout=10,
                   what=f"{title!r} gone")

    def save(self, w, scale, name):
        out = self.out_dir() / "hidpi" / f"scale-{scale}"
        out.mkdir(parents=True, exist_ok=True)
        picture = w.picture()
        self.assertEqual((picture.width, picture.height), (320 * scale, 460 * scale))
        path = out / f"{name}.png"
        picture.save_png(str(path))
        print(f"e2e: picture for review: {path}")
        return picture

    def assert_drawn_at_full_resolution(self, picture, scale):
        """At scale 2 the top bar's artwork has detail finer than a point:
        some 2 x 2 blocks of device pixels are not one colour."""
        if scale == 1:
            return
        blocks = mixed = 0
        for y in range(0, 46 * scale, 2):
            for x in range(0, 320 * scale, 2):
                colours = {picture.pixel(x + dx, y + dy) for dx in (0, 1) for dy in (0, 1)}
                blocks += 1
                mixed += len(colours) > 1
        self.assertGreater(mixed / blocks, 0.02, "the top bar looks blown up from one point "
                                                  "per pixel")

    def assert_layout_in_points(self, w):
        for name, x in (("Поиск", 80), ("Плейлисты", 140), ("Кэш", 200),
                        ("Настройки", 260)):
            node = w.find(role="push button", name=name)
            self.assertEqual((node.x, node.y, node.w, node.h), (x, 0, 46, 46), name)
        panel = w.find(name="Воспроизвести")
        self.assertEqual((panel.x, panel.y), (138, 406))

    def every_screen(self, scale):
        w = self.start(returning_user=True, scale=scale)
        tracks = w.account_tracks()
        w.wait_for(lambda: w.find(name=tracks[0]["title"]), timeout=20, what="the list")
        self.assert_layout_in_points(w)
        main_screen = self.save(w, scale, "01-main")
        self.assert_drawn_at_full_resolution(main_screen, scale)

        # A track plays (the panel's pause image, the current row's colour)
        # and the panel is raised, showing the slider and the times.
        w.tap(150, 60)
        w.wait_for(lambda: w.mpris()["PlaybackStatus"] == "Playing", timeout=15,
                   what="playing")
        w.drag(160, 430, 160, 370, seconds=0.3)
        w.wait_for(lambda: w.find(role="slider"), timeout=5, what="the raised panel's slider")
        w.wait_for(lambda: w.find(role="label", name="00:01"), timeout=10, what="a second")
        self.save(w, scale, "02-panel-raised")
        w.drag(160, 370, 160, 430, seconds=0.3)
        w.wait_for(lambda: not w.find(role="slider"), timeout=5, what="the panel lowered")

        w.tap(*SEARCH)
        self.on_top(w, "Поиск")
        w.type("Кварц")
        w.key("Return")
        w.wait_log("] found ", timeout=10)
        self.save(w, scale, "03-search")
        w.key("Escape")
        self.gone(w, "Поиск")

        w.tap(*PLAYLISTS)
        self.on_top(w, "Плейлисты")
        w.wait_find(name="Любимое", timeout=10)
        self.save(w, scale, "04-playlists")
        w.tap(60, w.find(name="Любимое").center[1])
        self.on_top(w, "Любимое")
        self.save(w, scale, "05-playlist")
        w.key("Escape")
        self.gone(w, "Любимое")

        w.tap(296, 22)  # "+" of the playlists screen's bar
        w.wait_for(lambda: w.find(role="text"), timeout=10, what="the new playlist's field")
        self.save(w, scale, "06-new-playlist")
        w.key("Escape")
        w.wait_for(lambda: not w.find(role="text"), timeout=10, what="the new playlist gone")

        album = w.wait_find(name="Любимое")
        edit = [n for n in w.find_all(name="Добавить записи") if abs(n.center[1] -
                                                                  album.center[1]) < 20]
        w.tap_node(edit[0])
        w.wait_for(lambda: w.find(description="top_button16.png") or
                   w.find(description="top_button15.png"), timeout=10, what="the add-items list")
        self.save(w, scale, "07-add-items")
        w.key("Escape")
        w.wait_for(lambda: not w.find(description="top_button16.png"), timeout=10,
                   what="add items gone")
        w.key("Escape")
        self.gone(w, "Плейлисты")

        # A download on its way, so the cache screen has a row.
        track = tracks[3]
        w.add_fault({"path": f"/audio/{track['aid']}.mp3", "times": 1, "delay_ms": 8000})
        row = w.find(name=track["title"])
        w.tap(ROW_BUTTON_X, row.y - 6 + 23)
        w.tap(*DOWNLOADS)
        self.on_top(w, "Кэш")
        w.wait_for(lambda: any(t.text.endswith(" %") for t in w.texts()), timeout=10,
                   what="a download's row")
        self.save(w, scale, "08-downloads")
        w.key("Escape")
        self.gone(w, "Кэш")

        w.tap(*SETTINGS)
        self.on_top(w, "Настройки")
        w.wait_find(name="Очистить кэш", timeout=10)
        w.wait_for(lambda: [t for t in w.texts() if 245 <= t.y < 290 and t.text.strip()],
                   timeout=10, what="the space line")
        self.save(w, scale, "09-settings")
        w.key("Escape")
        self.gone(w, "Настройки")

        # A refused token: the sign-in page over the whole window.
        w.stop_program()
        w.write_settings({"access_token": "refused", "user_id": "1"})
        w.start_program()
        w.wait_for(lambda: w.find(name="Разрешить"), timeout=40,
                   what="the sign-in page's button")
        self.save(w, scale, "10-sign-in")

    def test_every_screen_at_scale_1(self):
        self.every_screen(1)

    def test_every_screen_at_scale_2(self):
        self.every_screen(2)


if __name__ == "__main__":
    main()
