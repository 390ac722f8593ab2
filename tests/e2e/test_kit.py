"""The widget kit as a screen reader reads it, over AT-SPI, in a window built
from the kit and the gallery's sample track list (plastinka-kit-window):
roles, names, image names, values, true extents, the table's rows as it
scrolls, and input that reaches the widgets."""

import os
import re
import time

from driver import TestCase, main

KIT_WINDOW = os.environ.get("PLASTINKA_KIT_WINDOW")
TRACK_ROW = re.compile(r"^(?P<title>.+), (?P<artist>[^,]+)$")


class Kit(TestCase):
    def start_kit(self):
        return self.start(app=KIT_WINDOW)

    def test_every_component_reads_with_its_role_name_and_extents(self):
        w = self.start_kit()
        window = w.tree()

        bar = w.find(role="tool bar", name="Мои записи")
        self.assertIsNotNone(bar, window.dump())
        self.assertEqual([(c.role, c.name) for c in bar.children],
                         [("label", "Мои записи"), ("push button", "Назад"),
                          ("push button", "Добавить")])
        title = bar.children[0]
        self.assertTrue(bar.x <= title.x and title.x + title.w <= bar.x + bar.w)

        search_button = w.find(role="push button", name="Воспроизведение")
        self.assertEqual(search_button.description, "top_button10.png")
        self.assertEqual((search_button.x, search_button.y, search_button.w, search_button.h),
                         (10, 340, 44, 44))

        slider = w.find(role="slider", name="Громкость")
        self.assertEqual((slider.value, slider.minimum, slider.maximum), (0.25, 0.0, 1.0))
        self.assertIsNotNone(w.find(role="label", name="12"), "the badge's text")

        field = w.find(text="", description="Исполнитель или название")
        self.assertIsNotNone(field, "the search field with its placeholder")
        self.assertIn("editable", field.states)

        rows = w.find_all(role="list item", within=w.find(role="list", name="Записи"))
        self.assertGreaterEqual(len(rows), 5)
        first = rows[0]
        self.assertEqual(first.name, "Звезда по имени Солнце, Кино")
        self.assertEqual(w.find(role="image", name="Состояние", within=first).description,
                         "list1.png")
        self.assertEqual(w.find(role="push button", name="Отметить", within=first).description,
                         "top_button17.png")

        # Hidden and slid-out screens are not shown; what is shown lies in
        # the window, and the slid-out screen really is beside it.
        self.assertIsNone(w.find(name="Скрытая подпись"))
        self.assertIsNone(w.find(name="Настройки"))
        for node in window.walk():
            with self.subTest(node=str(node)):
                self.assertTrue(node.x >= 0 and node.y >= 0 and node.x + node.w <= 320.5
                                and node.y + node.h <= window.h + 0.5)
        everything = w.tree(include_hidden=True)
        slid_out = [n for n in everything.walk() if n.name == "Настройки"]
        self.assertEqual(len(slid_out), 1)
        self.assertGreaterEqual(slid_out[0].x, 320)
        self.assertNotIn("showing", slid_out[0].states)

        count = sum(1 for _ in window.walk())
        rounds = 20
        began = time.monotonic()
        for _ in range(rounds):
            w.find(role="push button", name="Воспроизведение")
        per_find = (time.monotonic() - began) / rounds
        print(f"e2e: kit window: start-up to a readable window {w.startup_seconds:.2f} s; "
              f"find() {per_find * 1000:.1f} ms on {count} elements")

    def test_scrolled_rows_read_as_the_rows_they_show(self):
        w = self.start_kit()

        def rows():
            return w.find_all(role="list item", within=w.find(role="list", name="Записи"))

        before = [r.name for r in rows()]
        listing = w.find(role="list", name="Записи")
        w.scroll(*listing.center, clicks=-5)
        after = w.wait_for(lambda: (lambda now: now if now[0].name != before[0] else None)(rows()),
                           what="the list to scroll")
        w.wait_for(lambda: rows()[0].name == after[0].name, what="the scrolling to settle")
        after = rows()
        self.assertTrue(set(r.name for r in after) - set(before), "no new rows came in")
        for row in after:
            with self.subTest(row=row.name):
                # A reused cell reads as its own labels, never as an old row.
                # (Of a row cut by the list's edge, only the labels in sight
                # are shown.)
                labels = [c.name for c in row.walk() if c.role == "label"]
                inside = listing.y <= row.y and row.y + row.h <= listing.y + listing.h
                if inside:
                    self.assertEqual(row.name, ", ".join(labels))
                else:
                    self.assertTrue(labels and all(label in row.name for label in labels))
                self.assertRegex(row.name, TRACK_ROW)
                self.assertTrue(listing.y - row.h < row.y < listing.y + listing.h)
        self.assertEqual([r.y for r in after], sorted(r.y for r in after))
        self.assertEqual(len(set(r.name for r in after)), len(after))

        # A finger's drag down brings the rows back, as a pressed and moved
        # pointer does.
        top = after[0].name
        w.drag(160, 120, 160, 320, seconds=0.4)
        back = w.wait_for(lambda: (lambda now: now if now[0].name != top else None)(rows()),
                          what="the dragged list to move")
        self.assertIn(top, [r.name for r in back][1:], "the rows moved down, not elsewhere")

    def test_section_headers_and_the_overlay_read_as_their_texts(self):
        w = self.start(app=KIT_WINDOW, args=["--sections"])
        listing = w.find(role="list", name="Разделы")
        self.assertEqual([(c.role, c.name) for c in listing.children],
                         [("heading", "Альбомы"), ("list item", "Строка 0.0"),
                          ("list item", "Строка 0.1"), ("list item", "Строка 0.2"),
                          ("heading", "Записи"), ("list item", "Строка 1.0"),
                          ("list item", "Строка 1.1")])
        self.assertIsNotNone(w.find(role="notification", name="Загрузка..."))

    def test_taps_typing_and_values_reach_the_widgets(self):
        w = self.start_kit()

        w.tap_node(w.find(role="push button", name="Воспроизведение"))
        w.wait_for(lambda: w.find(name="Воспроизведение", description="top_button11.png"),
                   what="the tapped button to show its other image")

        w.find(role="slider", name="Громкость").set_value(0.75)
        w.wait_for(lambda: w.find(role="label", name="0.75"), what="the slider's report")
        self.assertEqual(w.find(role="slider").value, 0.75)

        w.tap_node(w.find(role="push button", name="Действия"))
        sheet = w.wait_find(role="dialog", name="Что сделать с записью?")
        self.assertEqual([(c.role, c.name) for c in sheet.children],
                         [("label", "Что сделать с записью?"), ("push button", "Удалить"),
                          ("push button", "Добавить в плейлист"), ("push button", "Отмена")])
        w.tap_node(w.find(role="push button", name="Добавить в плейлист"))
        w.wait_for(lambda: w.find(role="label", name="Выбрано: 1"), what="the sheet's answer")
        self.assertIsNone(w.find(role="dialog"))

        # A touch-down and a release apart are a press that moved away: the
        # button does not act. Escape answers a sheet with its cancel button.
        actions = w.find(role="push button", name="Действия")
        w.press(*actions.center)
        w.release(actions.x + actions.w / 2, actions.y - 60)
        self.assertIsNone(w.find(role="dialog"))
        w.tap_node(w.find(role="push button", name="Действия"))
        w.wait_find(role="dialog")
        w.key("Escape")
        w.wait_for(lambda: w.find(role="label", name="Выбрано: 2"), what="the cancel answer")

        field = w.find(description="Исполнитель или название")
        w.tap_node(field)
        w.type("Кино ёж 42")
        w.wait_for(lambda: w.find(description="Исполнитель или название").text == "Кино ёж 42",
                   what="the typed text in the field")


if __name__ == "__main__":
    main()
