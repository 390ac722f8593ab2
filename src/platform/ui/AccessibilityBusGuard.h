#pragma once

namespace plastinka::inline platform::ui {

// Qt 6.4's AT-SPI bridge reads an interface name and a property name from
// every org.freedesktop.DBus.Properties call it gets, whatever the call
// carries: GetAll (one argument) or a Get or Set short of arguments reads
// past the end of the argument list and ends the program. Clients that
// read all of an element's properties at once (zbus-style proxies do, on
// every element they make) would crash the player.
//
// Once Qt has put its bridge on the accessibility bus, this puts a guard in
// its place on the same path: a Properties call with the wrong arguments
// gets an error, GetAll is answered with what Get gives for each of the
// interface's properties, and every other message goes to Qt's bridge
// unchanged. Safe to call more than once; the guard follows the bridge when
// accessibility is switched on later.
void guardAccessibilityBus();

}  // namespace plastinka::platform::ui
