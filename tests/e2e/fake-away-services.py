#!/usr/bin/python3
"""The desktop services that say the screen is locked or the desktop idle,
for the tests, on the buses of the environment (private ones:
scripts/with-system-bus.sh, scripts/with-keyring.sh). The arguments name the
services to play:
  logind        org.freedesktop.login1 on the system bus: GetSessionByPID
                answers one session whose LockedHint the test sets;
  freedesktop   org.freedesktop.ScreenSaver on the session bus (GetActive,
                ActiveChanged, GetSessionIdleTime);
  gnome         org.gnome.ScreenSaver on the session bus (GetActive, ActiveChanged);
  mutter        org.gnome.Mutter.IdleMonitor on the session bus (GetIdletime).
Every object also answers org.quva.test.Away: SetLocked(b) locks or unlocks
(and announces it as the real service does), SetIdle(t) sets the idle time in
ms, Calls() -> as lists the methods the client called. Prints "ready" once
it owns every name."""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

CONTROL = "org.quva.test.Away"
PROPERTIES = "org.freedesktop.DBus.Properties"
LOGIND = "org.freedesktop.login1"
SESSION_PATH = "/org/freedesktop/login1/session/_31"

calls = []


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        calls.append("GetSessionByPID")
        return dbus.ObjectPath(SESSION_PATH)


class Session(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, SESSION_PATH)
        self.locked = False

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        calls.append("Get " + name)
        if interface == "org.freedesktop.login1.Session" and name == "LockedHint":
            return dbus.Boolean(self.locked)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(CONTROL, in_signature="b")
    def SetLocked(self, locked):
        self.locked = bool(locked)
        self.PropertiesChanged("org.freedesktop.login1.Session", {"LockedHint": dbus.Boolean(self.locked)},
                               dbus.Array([], signature="s"))

    @dbus.service.method(CONTROL, out_signature="as")
    def Calls(self):
        return calls


def screen_saver(interface, path):
    class ScreenSaver(dbus.service.Object):
        def __init__(self, bus):
            super().__init__(bus, path)
            self.active = False
            self.idle = 0

        @dbus.service.method(interface, out_signature="b")
        def GetActive(self):
            calls.append("GetActive")
            return self.active

        @dbus.service.method(interface, out_signature="u")
        def GetSessionIdleTime(self):
            calls.append("GetSessionIdleTime")
            return dbus.UInt32(self.idle)

        @dbus.service.signal(interface, signature="b")
        def ActiveChanged(self, active):
            pass

        @dbus.service.method(CONTROL, in_signature="b")
        def SetLocked(self, locked):
            self.active = bool(locked)
            self.ActiveChanged(self.active)

        @dbus.service.method(CONTROL, in_signature="t")
        def SetIdle(self, ms):
            self.idle = int(ms)

        @dbus.service.method(CONTROL, out_signature="as")
        def Calls(self):
            return calls

    return ScreenSaver


class IdleMonitor(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/gnome/Mutter/IdleMonitor/Core")
        self.idle = 0

    @dbus.service.method("org.gnome.Mutter.IdleMonitor", out_signature="t")
    def GetIdletime(self):
        calls.append("GetIdletime")
        return dbus.UInt64(self.idle)

    @dbus.service.method(CONTROL, in_signature="t")
    def SetIdle(self, ms):
        self.idle = int(ms)

    @dbus.service.method(CONTROL, out_signature="as")
    def Calls(self):
        return calls


def main():
    DBusGMainLoop(set_as_default=True)
    kept = []
    for service in sys.argv[1:]:
        if service == "logind":
            bus = dbus.SystemBus()
            kept += [Manager(bus), Session(bus), dbus.service.BusName(LOGIND, bus, do_not_queue=True)]
        elif service == "freedesktop":
            bus = dbus.SessionBus()
            kept += [screen_saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver")(bus),
                     dbus.service.BusName("org.freedesktop.ScreenSaver", bus, do_not_queue=True)]
        elif service == "gnome":
            bus = dbus.SessionBus()
            kept += [screen_saver("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver")(bus),
                     dbus.service.BusName("org.gnome.ScreenSaver", bus, do_not_queue=True)]
        elif service == "mutter":
            bus = dbus.SessionBus()
            kept += [IdleMonitor(bus), dbus.service.BusName("org.gnome.Mutter.IdleMonitor", bus, do_not_queue=True)]
        else:
            print("unknown service " + service, file=sys.stderr)
            return 2
    print("ready", flush=True)
    GLib.MainLoop().run()
    del kept


if __name__ == "__main__":
    sys.exit(main())
