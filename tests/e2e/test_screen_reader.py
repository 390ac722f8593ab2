"""The player as a screen reader meets it over AT-SPI: a client that reads all
of an element's properties at once (as zbus-style proxies do) gets them and
the player lives on."""

from gi.repository import GLib

from driver import TestCase, main
from driver.atspi import ACCESSIBLE, PROPERTIES, VALUE

ROOT = "/org/a11y/atspi/accessible/root"
APPLICATION = "org.a11y.atspi.Application"


class ScreenReader(TestCase):
    deadline = 180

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


if __name__ == "__main__":
    main()
