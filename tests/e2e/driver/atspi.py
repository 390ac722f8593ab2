"""Reads the program's accessibility tree as plain snapshots, speaking AT-SPI's
D-Bus protocol on the accessibility bus directly (GIO). The calls for one
level of the tree go out together and are answered together, so reading a
screen costs a few round trips per level instead of several per element.
libatspi (python3-pyatspi's library) is used only for its names of roles
and states."""

import re
from dataclasses import dataclass, field

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

REGISTRY = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
TEXT = "org.a11y.atspi.Text"
VALUE = "org.a11y.atspi.Value"
ACTION = "org.a11y.atspi.Action"
PROPERTIES = "org.freedesktop.DBus.Properties"
COORD_SCREEN = 0

_STATE_NAMES = {int(s): Atspi.StateType(s).value_nick
                for s in range(int(Atspi.StateType.LAST_DEFINED))}


def _role_name(role):
    try:
        return Atspi.role_get_name(Atspi.Role(role))
    except ValueError:
        return f"role {role}"


def _states(words):
    names = set()
    for word_index, word in enumerate(words):
        for bit in range(32):
            if word & (1 << bit):
                names.add(_STATE_NAMES.get(word_index * 32 + bit, f"state {word_index * 32 + bit}"))
    return frozenset(names)


class Bus:
    """The accessibility bus, with calls sent in batches."""

    def __init__(self, address, timeout_ms=3000):
        self.timeout_ms = timeout_ms
        # An element's role never changes (and its path is never reused).
        self.roles = {}
        self.context = GLib.MainContext.new()
        self.context.push_thread_default()
        try:
            self.connection = Gio.DBusConnection.new_for_address_sync(
                address,
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
        finally:
            self.context.pop_thread_default()

    def close(self):
        try:
            self.connection.close_sync(None)
        except GLib.Error:
            pass

    def call_many(self, calls):
        """Sends every call of `calls` — (bus name, path, interface, method,
        parameters or None) — at once and returns their unpacked answers in
        order (a GLib.Error in place of a failed one)."""
        results = [None] * len(calls)
        pending = [len(calls)]

        def finished(connection, result, index):
            try:
                results[index] = connection.call_finish(result).unpack()
            except GLib.Error as error:
                results[index] = error
            pending[0] -= 1

        self.context.push_thread_default()
        try:
            for index, (bus, path, interface, method, params) in enumerate(calls):
                self.connection.call(bus, path, interface, method, params, None,
                                     Gio.DBusCallFlags.NONE, self.timeout_ms, None,
                                     finished, index)
            # Every call ends (answered, failed or timed out), so this loop does.
            while pending[0]:
                self.context.iteration(True)
        finally:
            self.context.pop_thread_default()
        return results

    def call(self, bus, path, interface, method, params=None):
        result = self.call_many([(bus, path, interface, method, params)])[0]
        if isinstance(result, GLib.Error):
            raise result
        return result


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
    """One showing element: role, name, description, text (of elements with
    a text interface), value/minimum/maximum (sliders), states, extents in
    window points and its showing children."""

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
    ref: tuple = field(default=None, repr=False, compare=False)
    bus: Bus = field(default=None, repr=False, compare=False)
    parent: object = field(default=None, repr=False, compare=False)
    pruned: bool = field(default=False, repr=False, compare=False)

    @property
    def center(self):
        return (self.x + self.w / 2, self.y + self.h / 2)

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def set_value(self, value):
        """Sets the value through the value interface, as assistive
        technology does."""
        if self.value is None:
            raise RuntimeError(f"{self.role} '{self.name}' has no value interface")
        self.bus.call(self.ref[0], self.ref[1], PROPERTIES, "Set",
                      GLib.Variant("(ssv)", (VALUE, "CurrentValue",
                                             GLib.Variant("d", float(value)))))

    def do_action(self, index=0):
        """Runs one of its actions (0: the default, "press" for buttons)."""
        return self.bus.call(self.ref[0], self.ref[1], ACTION, "DoAction",
                             GLib.Variant("(i)", (index,)))[0]

    def __str__(self):
        extra = ""
        if self.description:
            extra += f" desc={self.description!r}"
        if self.text is not None and self.text != self.name:
            extra += f" text={self.text!r}"
        if self.value is not None:
            extra += f" value={self.value} [{self.minimum}..{self.maximum}]"
        return (f"{self.role} {self.name!r}{extra} "
                f"@({self.x:.0f},{self.y:.0f} {self.w:.0f}x{self.h:.0f})")

    def dump(self, indent=0):
        lines = ["  " * indent + str(self)]
        for child in self.children:
            lines.append(child.dump(indent + 1))
        return "\n".join(lines)


def _property(ref, interface, name):
    # One property per call: Qt 6.4's bridge crashes on Properties.GetAll.
    return (ref[0], ref[1], PROPERTIES, "Get", GLib.Variant("(ss)", (interface, name)))


# Roles whose elements carry a text or a value interface. Reading them from
# the role spares a call per element.
TEXT_ROLES = {"text", "entry", "password text", "paragraph", "terminal", "document text"}
VALUE_ROLES = {"slider", "scroll bar", "spin button", "progress bar", "dial", "level bar"}


def _detail_calls(node):
    """What is read of an element beyond its role, state and children."""
    ref = node.ref
    calls = [
        ("name", _property(ref, ACCESSIBLE, "Name")),
        ("description", _property(ref, ACCESSIBLE, "Description")),
        ("extents", (ref[0], ref[1], COMPONENT, "GetExtents", GLib.Variant("(u)", (COORD_SCREEN,)))),
    ]
    if node.role in TEXT_ROLES:
        calls.append(("text", (ref[0], ref[1], TEXT, "GetText", GLib.Variant("(ii)", (0, -1)))))
    if node.role in VALUE_ROLES:
        for prop, kind in (("CurrentValue", "value"), ("MinimumValue", "minimum"),
                           ("MaximumValue", "maximum")):
            calls.append((kind, _property(ref, VALUE, prop)))
    return calls


def snapshot(bus, root, origin, per_point, include_hidden=False, wanted=None, bounds=None):
    """The showing subtree under `root` (bus name, path), its extents made
    relative to `origin` (screen units of the accessibility bus) and divided
    by `per_point`, so they are window points. An element wholly outside
    the window is not showing, whatever its state says: no one can see it.

    Each round trip reads the role, state and children of one level and the
    details (name, description, extents, text, value) of the level above.
    With `wanted` (a test of the role name), only elements of wanted roles
    get their details read: the others keep empty names and no extents.
    `bounds` is the window's size in points (by default the root's own)."""
    top = None
    level = [(root, None)]
    pending = []  # nodes whose details are read in the next round trip
    while level or pending:
        structure = []
        for ref, _ in level:
            if ref not in bus.roles:
                structure.append((ref, "role", (ref[0], ref[1], ACCESSIBLE, "GetRole", None)))
            structure.append((ref, "state", (ref[0], ref[1], ACCESSIBLE, "GetState", None)))
            structure.append((ref, "children", (ref[0], ref[1], ACCESSIBLE, "GetChildren", None)))
        details = [(node, kind, call) for node in pending for kind, call in _detail_calls(node)]
        answers = bus.call_many([c for _, _, c in details] + [c for _, _, c in structure])

        for (node, kind, _), answer in zip(details, answers):
            if isinstance(answer, GLib.Error):
                continue
            value = answer[0]
            if kind == "extents":
                x, y, w, h = value
                node.x, node.y = (x - origin[0]) / per_point, (y - origin[1]) / per_point
                node.w, node.h = w / per_point, h / per_point
            else:
                setattr(node, kind, value if kind not in ("name", "description") else value or "")
        if top is not None and bounds is None and top in pending:
            bounds = (top.w, top.h)
        for node in pending:
            if (node is not top and not include_hidden and node.w > 0 and node.h > 0
                    and (node.x >= bounds[0] or node.y >= bounds[1] or node.x + node.w <= 0
                         or node.y + node.h <= 0)):
                node.pruned = True
                node.parent.children.remove(node)

        read = {}
        for (ref, kind, _), answer in zip(structure, answers[len(details):]):
            read.setdefault(ref, {})[kind] = answer
            if kind == "role" and not isinstance(answer, GLib.Error):
                bus.roles[ref] = answer[0]
        pending = []
        next_level = []
        for ref, parent in level:
            if parent is not None and parent.pruned:
                continue
            got = read.get(ref, {})
            state, children = got.get("state"), got.get("children")
            if ref not in bus.roles or state is None or isinstance(state, GLib.Error):
                continue  # it went away while being read
            states = _states(state[0])
            if not include_hidden and "showing" not in states:
                continue
            node = Node(role=_role_name(bus.roles[ref]), name="", description="", states=states,
                        x=0.0, y=0.0, w=0.0, h=0.0, ref=ref, bus=bus)
            node.parent = parent
            if parent is None:
                top = node
            else:
                parent.children.append(node)
            if parent is None or wanted is None or wanted(node.role):
                pending.append(node)
            if children is not None and not isinstance(children, GLib.Error):
                next_level += [((kid_bus, kid_path), node) for kid_bus, kid_path in children[0]]
        level = next_level
    return top


def find_window(bus, title):
    """(bus name, path, screen extents) of the top-level window titled
    `title` among the applications on the bus, or None."""
    apps = bus.call(*REGISTRY, ACCESSIBLE, "GetChildren")[0]
    windows = []
    for answer in bus.call_many([(a, p, ACCESSIBLE, "GetChildren", None) for a, p in apps]):
        if not isinstance(answer, GLib.Error):
            windows += answer[0]
    if not windows:
        return None
    names = bus.call_many([(b, p, PROPERTIES, "Get", GLib.Variant("(ss)", (ACCESSIBLE, "Name")))
                           for b, p in windows])
    for ref, name in zip(windows, names):
        if not isinstance(name, GLib.Error) and name[0] == title:
            extents = bus.call(ref[0], ref[1], COMPONENT, "GetExtents",
                               GLib.Variant("(u)", (COORD_SCREEN,)))[0]
            return (ref, extents)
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
