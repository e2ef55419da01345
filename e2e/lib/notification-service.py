#!/usr/bin/python3
"""A desktop notification service for tests, on the session bus it is given.

Serves org.freedesktop.Notifications. Prints "ready" once it owns the name,
then one JSON line per Notify call (with the id it answered). A line
"click <id>" on standard input clicks that notification (the "default"
action); "close <id>" dismisses it.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
next_id = [0]


def emit(signal, signature, *values):
    bus.emit_signal(None, PATH, NAME, signal, GLib.Variant(signature, values))


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        nid = replaces or next_id[0] + 1
        next_id[0] = max(next_id[0], nid)
        print(json.dumps({"id": nid, "app": app, "replaces": replaces, "icon": icon, "summary": summary,
                          "body": body, "actions": actions, "hints": {k: str(v) for k, v in hints.items()}}),
              flush=True)
        invocation.return_value(GLib.Variant("(u)", (nid,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test-notifications", "tvr", "1", "1.2")))
    else:
        (nid,) = params.unpack()
        emit("NotificationClosed", "(uu)", nid, 3)
        invocation.return_value(None)


def on_input(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    command, _, nid = line.strip().partition(" ")
    if command == "click":
        emit("ActionInvoked", "(us)", int(nid), "default")
        emit("NotificationClosed", "(uu)", int(nid), 2)
    elif command == "close":
        emit("NotificationClosed", "(uu)", int(nid), 2)
    return True


node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object(PATH, node.interfaces[0], on_call, None, None)
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                               lambda *_: print("ready", flush=True), lambda *_: sys.exit("name taken"))
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
