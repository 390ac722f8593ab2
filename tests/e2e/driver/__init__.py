"""End-to-end driver: runs the real programs in a private world and works them
as a person would.

A test file ``tests/e2e/test_NAME.py`` is registered with ctest automatically
(label ``e2e``). It runs under Debian's ``/usr/bin/python3`` and looks like::

    import re
    from driver import TestCase, main       # tests/e2e is the script's folder

    class Startup(TestCase):
        def test_window_shows_its_notice(self):
            w = self.start()                      # the whole world, program included
            w.wait_for(lambda: w.find(role="label", name=re.compile("Пластинка")))

    if __name__ == "__main__":
        main()

``TestCase.start(**options)`` makes a ``World`` (below) and starts it; the world
is stopped after the test, every process it started is killed (also on failure,
error or timeout), and when the test fails ``NAME.png`` (the window), ``NAME.log``
(the program's log) and ``NAME.service.log`` are kept in the test's output folder
(``$PLASTINKA_E2E_OUT``, printed in the log). Each test has a deadline
(``$PLASTINKA_E2E_DEADLINE`` seconds, default 100); every wait is bounded.
``main()`` runs every test of the file in a process of its own, so a test
starts one world at most (the program can still be killed and restarted in it).
Run one test by hand: ``PLASTINKA_APP=... PLASTINKA_SERVICE=... /usr/bin/python3
tests/e2e/test_window.py Window.test_a_returning_user_starts_with_a_valid_token``.

The world: Xvfb on a free display (``-displayfd``), a private ``dbus-run-session``
bus running ``at-spi-bus-launcher``, ``plastinka-service --tls --seed demo --admin``
on a free port with a fresh data folder, and ``plastinka --service URL --ca CA
--home HOME --sink wav:PATH`` on the ``xcb`` platform with accessibility always on
and a ``PLASTINKA_NETWORK_FILE``. The programs come from ``$PLASTINKA_APP`` and
``$PLASTINKA_SERVICE`` (ctest sets them).

All coordinates are window points (the 320 x 460 content area), whatever
``QT_SCALE_FACTOR`` is. The calls, one example each:

Starting and stopping
    w = self.start()                                  # new user, demo service, online
    w = self.start(returning_user=True)               # settings.plist holds a fresh
                                                      # access_token and user_id "1"
    w = self.start(scale=2, network=False, args=["--quit-after", "30"])
    w = self.start(program=False); w.start_program()  # world first, program later
    w = self.start(app=os.environ["PLASTINKA_KIT_WINDOW"])  # another program, same world
    w.kill_program()                                  # kill -9, the documents stay
    w.start_program()                                 # restart on the same home
    w.stop_program()                                  # SIGTERM, then waits for exit
    w.program_exit_code()                             # None while it runs
    w.startup_seconds                                 # world start to readable window
    w.window_title()                                  # "Artist — Title · Plastinka"
    w.spawn([play, "--mpris", url], "play.log")       # another program in the world
    w.run(["playerctl", "status"]).stdout             # one that ends: CompletedProcess

Input (xdotool; the window is focused first)
    w.tap(160, 230)                                   # press and release in place
    w.press(20, 22); w.release()                      # touch-down, later touch-up
    w.release(40, 22)                                 # move there, then release
    w.drag(160, 420, 160, 300, seconds=0.3)           # a swipe with the left button
    w.scroll(160, 200, clicks=-3)                     # wheel: negative scrolls down
    w.scroll(160, 200, clicks=-900, delay_ms=3)       # a fast spin of a long list
    w.type("Кино Ёж")                                 # Cyrillic too: bound at start
    w.key("Return"); w.key("Escape"); w.key("ctrl+a") # xdotool key names

Reading the screen (AT-SPI; only elements a person could see: showing, and
inside the window; every call reads the screen afresh, a Node is a snapshot)
    w.find(role="push button", name="Назад")          # first match or None
    w.find(name=re.compile("^Трек"), description="list3.png")
    w.find_all(role="list item")                      # every match, reading order
    w.find(role="label", within=w.find(role="list"))  # search under one element
    w.tree(include_hidden=True)                       # hidden and slid-out ones too
    w.tree()                                          # the whole showing tree (Node)
    print(w.tree().dump())                            # as indented text
    w.texts()                                         # [Text(text, role, x, y, w, h)]
    w.text_strings()                                  # ["Пластинка", ...] in reading order
    w.wait_for(lambda: w.find(name="Готово"), timeout=5, what="the Done button")
    w.wait_find(role="push button", name="Поиск")     # find, waiting up to 5 s
    n = w.find(role="slider"); n.value, n.minimum, n.maximum
    n.set_value(0.5)                                  # through the value interface
    n.x, n.y, n.w, n.h, n.center                      # extents in window points
    n.role, n.name, n.description, n.text, n.states, n.children
    n.do_action()                                     # its default action ("press")
    w.tap_node(n)                                     # tap its centre
    w.screenshot("/tmp/x.png")                        # the window as PNG (any time)
    w.picture().pixel(10, 10)                         # its pixels (device pixels, RGB)

Roles read as AT-SPI names them: "label", "push button", "image", "text"
(fields), "slider", "list", "list item", a table's section headers, "tool bar"
(a navigation bar: its title label and buttons are its children), "dialog" (an
action sheet: its question label and buttons), "animation" (a spinner; "busy"
in its states), "filler" (containers). The overlay is named by its status, a
badge by its text.
An image or image button's description is the image's resource name.

The program's log (standard error, one line per event)
    w.log_lines()                                     # every line so far
    w.wait_log(re.compile("settings loaded: "), timeout=5)   # the first matching line
    mark = w.log_mark(); ...; w.log_since(mark)       # the lines after a mark
    w.wait_log("] found ", since=mark)              # waiting for a line after it

The service (its /_admin/ switches)
    w.service_url                                     # "https://127.0.0.1:40123"
    w.requests(path_prefix="/method/audio.get")       # what it received, in order
    w.add_fault({"path": "/method/audio.get", "status": 500, "times": 1})
    w.faults(); w.clear_faults(); w.reset_service()
    w.token(user_id=1, expires_in=-1)                 # a fresh (here expired) token
    w.populate(user_id=1, count=100)
    w.service_get("/method/audio.get", access_token=w.token())  # decoded JSON

MPRIS on the private bus (org.mpris.MediaPlayer2.plastinka)
    w.mpris()["PlaybackStatus"]                       # the player's properties
    w.mpris()["Metadata"]["xesam:title"]
    w.mpris_call("PlayPause")                         # Play, Pause, Next, Previous ...
    w.mpris_call("Quit", interface="org.mpris.MediaPlayer2")  # the root interface

The sound (--sink wav:PATH)
    w.wav_seconds()                                   # length of what was played
    w.wav_pitch()                                     # dominant pitch in Hz
    w.wav_pitch(start=1.0, end=2.0)                   # of one stretch
    w.wav_level(start=1.0, end=2.0)                   # its loudness (RMS, 1 = full scale)
    aid_pitch(7), aid_seconds(7)                      # what the demo's aid 7 sounds like
    same_pitch(w.wav_pitch(), aid_pitch(7))           # within a quarter tone

The network and the files
    w.set_network(False)                              # PLASTINKA_NETWORK_FILE = offline
    w.home                                            # the documents folder (pathlib.Path)
    w.read_settings()                                 # settings.plist as a dict
"""

from .world import World, aid_pitch, aid_seconds, same_pitch  # noqa: F401
from .testcase import TestCase, main  # noqa: F401
from .atspi import Node, Text  # noqa: F401
