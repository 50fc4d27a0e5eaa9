#!/usr/bin/python3
"""A StatusNotifierWatcher for the tests, on the session bus of the
environment, as a panel's tray would own it: records every item that
registers (with the milliseconds since it took the name) and answers the
properties a program reads. org.quva.test.Watcher.Registered returns the
records as JSON. Prints "ready" once it owns the name."""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
CONTROL = "org.quva.test.Watcher"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.started = time.monotonic()
        self.items = []

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([i["item"] for i in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(NAME, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # A path alone names an object of the caller's connection.
        item = sender + service if service.startswith("/") else str(service)
        self.items.append({"item": item, "service": str(service), "sender": str(sender),
                           "ms": int((time.monotonic() - self.started) * 1000)})
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(NAME, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(NAME, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(NAME, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Registered(self):
        return json.dumps(self.items)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    watcher.started = time.monotonic()
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
