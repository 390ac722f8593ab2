"""The player as a screen reader meets it over AT-SPI: a client that reads all
of an element's properties at once (as zbus-style proxies do) gets them and
the player lives on; and what a full-window section screen covers, the main
list or another screen, is neither read as showing nor reached by Tab until
the screen goes."""

from gi.repository import GLib

from driver import TestCase, main
from driver.atspi import ACCESSIBLE, PROPERTIES, VALUE

ROOT = "/org/a11y/atspi/accessible/root"
APPLICATION = "org.a11y.atspi.Application"
TOP_BAR = ("Поиск", "Плейлисты", "Кэш", "Настройки", "Сеть")
ADD_BUTTON = (298, 22)  # "+" on the playlists screen's bar


def depth(node):
    count = 0
    while node.parent is not None:
        count += 1
        node = node.parent
    return count


class ScreenReader(TestCase):
    deadline = 180

    # ---- fault: Properties.GetAll --------------------------------------------------

    def get_all(self, bus, ref, interface):
        return bus.call(ref[0], ref[1], PROPERTIES, "GetAll",
                        GLib.Variant("(s)", (interface,)))[0]

    def test_reading_all_properties_at_once_answers_and_the_player_lives_on(self):
        w = self.start(returning_user=True)
        row = w.wait_find(role="list item", timeout=15)
        button = w.wait_find(role="push button", name="Плейлисты")
        w.drag(160, 440, 160, 380, seconds=0.3)  # the raised panel shows its slider
        slider = w.wait_find(role="slider")
        bus = row.bus
        root = (row.ref[0], ROOT)

        self.assertIn("Name", self.get_all(bus, root, ACCESSIBLE))
        application = self.get_all(bus, root, APPLICATION)
        self.assertEqual(application["ToolkitName"], "Qt")
        self.assertIn("Version", application)

        for node in (button, row, slider):
            with self.subTest(element=str(node)):
                properties = self.get_all(bus, node.ref, ACCESSIBLE)
                self.assertEqual(properties["Name"], node.name)
                self.assertEqual(properties["Description"], node.description)
                self.assertEqual(properties["ChildCount"], len(bus.call(
                    node.ref[0], node.ref[1], ACCESSIBLE, "GetChildren")[0]))
                parent_bus, parent_path = properties["Parent"]
                self.assertEqual(parent_bus, node.ref[0])
                self.assertTrue(parent_path.startswith("/org/a11y/atspi/accessible/"))

        values = self.get_all(bus, slider.ref, VALUE)
        self.assertEqual((values["CurrentValue"], values["MinimumValue"], values["MaximumValue"]),
                         (slider.value, slider.minimum, slider.maximum))
        # An interface the element does not have: no properties, no harm.
        self.assertEqual(self.get_all(bus, button.ref, VALUE), {})
        # Calls short of their arguments are refused, not read past their end.
        for method, params in (("Get", GLib.Variant("(s)", (ACCESSIBLE,))),
                               ("Get", None), ("GetAll", None),
                               ("Set", GLib.Variant("(ss)", (VALUE, "CurrentValue")))):
            with self.subTest(call=method, params=str(params)):
                with self.assertRaises(GLib.Error) as refused:
                    bus.call(slider.ref[0], slider.ref[1], PROPERTIES, method, params)
                self.assertIn("InvalidArgs", refused.exception.message)

        self.assertIsNone(w.program_exit_code(), "the player ended")
        self.assertEqual(w.wait_find(role="push button", name="Плейлисты").name, "Плейлисты")
        self.assertEqual(w.find(role="slider").value, slider.value)

    # ---- fault: covered screens --------------------------------------------------------

    def everything(self, w):
        return w.tree(include_hidden=True)

    def main_list(self, tree):
        """The main list: the least deep of the lists named "Мои аудиозаписи" (the
        playlist and add-items screens' lists lie one screen deeper)."""
        lists = [n for n in tree.walk() if n.role == "list" and n.name == "Мои аудиозаписи"]
        return min(lists, key=depth)

    def screen(self, tree, name):
        screens = [n for n in tree.walk() if n.role == "filler" and n.name == name]
        return min(screens, key=depth) if screens else None

    def rows(self, node):
        return [n for n in node.walk() if n.role == "list item"]

    def showing(self, nodes):
        return [n for n in nodes if "showing" in n.states]

    def main_rows_showing(self, w):
        return self.showing(self.rows(self.main_list(self.everything(w))))

    def screen_rows_showing(self, w, name):
        screen = self.screen(self.everything(w), name)
        return self.showing(self.rows(screen)) if screen else []

    def top_bar(self, tree):
        return [n for n in tree.walk() if n.role == "push button" and n.name in TOP_BAR
                and depth(n) <= depth(self.main_list(tree))]

    def assert_main_screen_covered(self, w, by):
        tree = self.everything(w)
        listing = self.main_list(tree)
        self.assertNotIn("showing", listing.states, f"the main list under {by!r}")
        self.assertEqual([r.name for r in self.showing(self.rows(listing))], [],
                         f"main list rows read as showing under {by!r}")
        self.assertEqual([b.name for b in self.showing(self.top_bar(tree))], [],
                         f"top bar buttons read as showing under {by!r}")

    def wait_main_screen_back(self, w, after):
        w.wait_for(lambda: self.main_rows_showing(w) and
                   len(self.showing(self.top_bar(self.everything(w)))) == len(TOP_BAR),
                   timeout=10, what=f"the main list showing again after {after!r}")

    def wait_settled(self, w, role, name):
        """An element of a screen standing at x 0: the slide has ended."""
        def settled():
            node = w.find(role=role, name=name)
            return node if node is not None and node.x == 0 else None
        return w.wait_for(settled, timeout=10, what=f"{role} {name!r} slid in")

    def back(self, w, screen_role, screen_name):
        """Taps "Назад" on the bar of the screen on top."""
        screen = w.wait_find(role=screen_role, name=screen_name)
        if screen.role != "filler":  # a list: its screen is its grandparent's
            screen = None
        bar = w.find(role="tool bar", within=screen) if screen else None
        button = w.find(role="push button", name="Назад", within=bar) if bar else \
            w.find(role="push button", name="Назад")
        w.tap_node(button)

    def focused_elements(self, w):
        return [n for n in self.everything(w).walk() if "focused" in n.states]

    def test_a_section_screen_hides_what_it_covers_until_it_goes(self):
        w = self.start(returning_user=True)
        w.wait_find(role="list item", timeout=15)
        self.assertTrue(self.main_rows_showing(w))

        # Each section screen over the main list. The downloads screen is
        # known by its list, "Кэш".
        for button, role, name in (("Плейлисты", "filler", "Плейлисты"),
                                   ("Поиск", "filler", "Поиск"),
                                   ("Кэш", "list", "Закачанные"),
                                   ("Настройки", "filler", "Настройки")):
            with self.subTest(screen=name):
                w.tap_node(w.wait_find(role="push button", name=button))
                self.wait_settled(w, role, name)
                self.assert_main_screen_covered(w, name)
                if name == "Плейлисты":
                    # Tab walks the playlists screen and the panel only.
                    under = {n.ref for n in self.main_list(self.everything(w)).walk()}
                    under |= {n.ref for n in self.top_bar(self.everything(w))}
                    for _ in range(12):
                        w.key("Tab")
                        for node in self.focused_elements(w):
                            self.assertNotIn(node.ref, under, f"Tab reached {node}")
                self.back(w, role, name)
                self.wait_main_screen_back(w, name)

        # Over each other: a playlist, the add-items screen and the
        # new-playlist screen over the playlists screen.
        w.tap_node(w.wait_find(role="push button", name="Плейлисты"))
        self.wait_settled(w, "filler", "Плейлисты")
        w.wait_for(lambda: any(r.name.startswith("Любимое")
                               for r in self.screen_rows_showing(w, "Плейлисты")),
                   timeout=10, what="the playlists' rows")

        def playlists_row(title):
            return next(r for r in self.screen_rows_showing(w, "Плейлисты")
                        if r.name == title or r.name.startswith(title + ", "))

        def open_playlist():
            w.tap_node(playlists_row("Любимое"))
            return ("filler", "Любимое")

        def open_add_items():
            row = playlists_row("Любимое")
            buttons = [b for b in row.walk() if b.role == "push button" and b.x >= 260]
            w.tap_node(buttons[0])
            return ("filler", "Добавить")

        def open_new_playlist():
            w.tap(*ADD_BUTTON)
            return ("filler", "Новый")

        for opening in (open_playlist, open_add_items, open_new_playlist):
            with self.subTest(over="Плейлисты", opening=opening.__name__):
                role, name = opening()
                self.wait_settled(w, role, name)
                self.assertEqual([r.name for r in self.screen_rows_showing(w, "Плейлисты")], [],
                                 f"the playlists' rows read as showing under {name!r}")
                self.assert_main_screen_covered(w, name)
                if name != "Новый":
                    w.wait_for(lambda: self.screen_rows_showing(w, name), timeout=10,
                               what=f"the rows of {name!r}")
                self.back(w, role, name)
                w.wait_for(lambda: self.screen_rows_showing(w, "Плейлисты"), timeout=10,
                           what=f"the playlists' rows showing again after {name!r}")
                self.assert_main_screen_covered(w, "Плейлисты")

        self.back(w, "filler", "Плейлисты")
        self.wait_main_screen_back(w, "Плейлисты")


if __name__ == "__main__":
    main()
