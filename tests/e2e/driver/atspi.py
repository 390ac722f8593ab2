"""Reads the program's accessibility tree over AT-SPI (libatspi through GObject
introspection, the library under python3-pyatspi) as plain snapshots."""

import os
import re
from dataclasses import dataclass, field

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

_connected = False


def connect(a11y_address):
    """Points libatspi at this world's accessibility bus. libatspi keeps one
    connection per process, so a new world drops the previous one first."""
    global _connected
    if _connected:
        Atspi.exit()
    os.environ["AT_SPI_BUS_ADDRESS"] = a11y_address
    Atspi.init()
    # A frozen program must fail a read in seconds, not after D-Bus's 25 s.
    Atspi.set_timeout(3000, 15000)
    _connected = True


@dataclass
class Text:
    text: str
    role: str
    x: float
    y: float
    w: float
    h: float


@dataclass
class Node:
    """One showing element: role, name, description, text (editable or static
    text content), value/minimum/maximum (sliders), states, extents in window
    points and its showing children."""

    role: str
    name: str
    description: str
    states: frozenset
    x: float
    y: float
    w: float
    h: float
    text: str = None
    value: float = None
    minimum: float = None
    maximum: float = None
    children: list = field(default_factory=list)
    acc: object = field(default=None, repr=False, compare=False)

    @property
    def center(self):
        return (self.x + self.w / 2, self.y + self.h / 2)

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def set_value(self, value):
        iface = self.acc.get_value_iface()
        if iface is None:
            raise RuntimeError(f"{self.role} '{self.name}' has no value interface")
        return iface.set_current_value(float(value))

    def do_action(self, index=0):
        iface = self.acc.get_action_iface()
        if iface is None or iface.get_n_actions() <= index:
            raise RuntimeError(f"{self.role} '{self.name}' has no action {index}")
        return iface.do_action(index)

    def __str__(self):
        extra = ""
        if self.description:
            extra += f" desc={self.description!r}"
        if self.text is not None and self.text != self.name:
            extra += f" text={self.text!r}"
        if self.value is not None:
            extra += f" value={self.value} [{self.minimum}..{self.maximum}]"
        return (
            f"{self.role} {self.name!r}{extra} "
            f"@({self.x:.0f},{self.y:.0f} {self.w:.0f}x{self.h:.0f})"
        )

    def dump(self, indent=0):
        lines = ["  " * indent + str(self)]
        for child in self.children:
            lines.append(child.dump(indent + 1))
        return "\n".join(lines)


def _states(acc):
    states = set()
    state_set = acc.get_state_set()
    for state in state_set.get_states():
        states.add(Atspi.StateType(state).value_nick)
    return frozenset(states)


def snapshot(acc, origin, scale, include_hidden=False):
    """The showing subtree under `acc`, extents relative to `origin` (screen
    pixels) and divided by `scale`, so they are window points."""
    try:
        states = _states(acc)
    except gi.repository.GLib.Error:
        return None
    if not include_hidden and "showing" not in states:
        return None
    r = acc.get_extents(Atspi.CoordType.SCREEN)
    node = Node(
        role=acc.get_role_name(),
        name=acc.get_name() or "",
        description=acc.get_description() or "",
        states=states,
        x=(r.x - origin[0]) / scale,
        y=(r.y - origin[1]) / scale,
        w=r.width / scale,
        h=r.height / scale,
        acc=acc,
    )
    text = acc.get_text_iface()
    if text is not None:
        node.text = text.get_text(0, text.get_character_count())
    value = acc.get_value_iface()
    if value is not None:
        node.value = value.get_current_value()
        node.minimum = value.get_minimum_value()
        node.maximum = value.get_maximum_value()
    for i in range(acc.get_child_count()):
        child = acc.get_child_at_index(i)
        if child is None:
            continue
        sub = snapshot(child, origin, scale, include_hidden)
        if sub is not None:
            node.children.append(sub)
    return node


def find_window(title):
    """The top-level frame titled `title` among the applications on the bus."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            for j in range(app.get_child_count()):
                win = app.get_child_at_index(j)
                if win is not None and win.get_name() == title:
                    return win
        except gi.repository.GLib.Error:
            continue
    return None


def matches(pattern, value):
    if pattern is None:
        return True
    if isinstance(pattern, re.Pattern):
        return value is not None and pattern.search(value) is not None
    if callable(pattern):
        return bool(pattern(value))
    return value == pattern


def reading_order(nodes):
    return sorted(nodes, key=lambda n: (round(n.y), round(n.x)))
