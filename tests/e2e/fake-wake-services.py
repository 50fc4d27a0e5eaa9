#!/usr/bin/python3
"""logind and NetworkManager for the tests, on the system bus of the
environment (scripts/with-system-bus.sh): owns org.freedesktop.login1 and
org.freedesktop.NetworkManager and says what the test asks it to, as the
real services would. org.quva.test.Wake.SendPrepareForSleep(b) sends logind's
PrepareForSleep signal; org.quva.test.Wake.SetNetwork(uu) sets
NetworkManager's State and Connectivity and announces the change. Prints
"ready" once it owns both names."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

LOGIND = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
LOGIND_MANAGER = "org.freedesktop.login1.Manager"
NM = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "org.quva.test.Wake"

NM_STATE_CONNECTED_GLOBAL = 70
NM_CONNECTIVITY_FULL = 4


class Logind(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, LOGIND_PATH)

    @dbus.service.signal(LOGIND_MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.method(CONTROL, in_signature="b")
    def SendPrepareForSleep(self, start):
        self.PrepareForSleep(start)


class NetworkManager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, NM_PATH)
        self.props = {"State": dbus.UInt32(NM_STATE_CONNECTED_GLOBAL),
                      "Connectivity": dbus.UInt32(NM_CONNECTIVITY_FULL)}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props if interface == NM else {}

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.signal(NM, signature="u")
    def StateChanged(self, state):
        pass

    @dbus.service.method(CONTROL, in_signature="uu")
    def SetNetwork(self, state, connectivity):
        self.props["State"] = dbus.UInt32(state)
        self.props["Connectivity"] = dbus.UInt32(connectivity)
        self.PropertiesChanged(NM, dict(self.props), dbus.Array([], signature="s"))
        self.StateChanged(self.props["State"])


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    services = [Logind(bus), NetworkManager(bus)]
    names = [dbus.service.BusName(LOGIND, bus, do_not_queue=True),
             dbus.service.BusName(NM, bus, do_not_queue=True)]
    print("ready", flush=True)
    GLib.MainLoop().run()
    del services, names


if __name__ == "__main__":
    sys.exit(main())
