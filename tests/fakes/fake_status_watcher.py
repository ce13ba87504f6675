#!/usr/bin/python3
"""A status-notifier watcher with a host, as a panel brings them, for tests on a private bus.

Started, it owns org.kde.StatusNotifierWatcher and, unless --no-host, says a host is
registered. An item is listed once its Menu property was read, as GNOME's AppIndicator
shows one; an item without a menu is dropped. Tests read which items registered through test.tray.Control at /control:
Items() lists them, AddHost() registers a host later (a panel coming up after the program).
"""
import argparse
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus, host):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus, self.host, self.items = bus, host, []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its bus name, or only its object path (then the sender is its name).
        name = sender + service if service.startswith("/") else service
        if service.startswith(":"):
            if service != sender:
                raise dbus.DBusException("not the sender: " + service,
                                         name="org.freedesktop.DBus.Error.InvalidArgs")
        elif not service.startswith("/"):
            if self.bus.get_name_owner(service) != sender:
                raise dbus.DBusException("not the owner of " + service,
                                         name="org.freedesktop.DBus.Error.InvalidArgs")
        # The host reads the item's menu first, as GNOME's AppIndicator does: an item with no
        # Menu property is dropped and never shown.
        service_name, _, path = name.partition("/")
        item = self.bus.get_object(service_name, "/" + path if path else "/StatusNotifierItem",
                                   introspect=False)

        def shown(menu):
            self.items.append(name)
            self.StatusNotifierItemRegistered(name)

        def dropped(error):
            print("fake watcher: item %s dropped, no menu: %s" % (name, error), file=sys.stderr)
        item.Get("org.kde.StatusNotifierItem", "Menu",
                 dbus_interface="org.freedesktop.DBus.Properties",
                 reply_handler=shown, error_handler=dropped)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        self.add_host()

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        values = self.properties()
        if name not in values:
            raise dbus.DBusException(name, name="org.freedesktop.DBus.Error.InvalidArgs")
        return values[name]

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    def properties(self):
        return {"IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
                "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s")}

    def add_host(self):
        self.host = True
        self.StatusNotifierHostRegistered()

    # Properties must appear in the introspection data: Qt reads them through it.
    @dbus.service.method("org.freedesktop.DBus.Introspectable", in_signature="", out_signature="s")
    def Introspect(self):
        return """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
</node>"""

    @dbus.service.method("test.tray.Control", in_signature="", out_signature="as")
    def Items(self):
        return self.items

    @dbus.service.method("test.tray.Control", in_signature="", out_signature="")
    def AddHost(self):
        self.add_host()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-host", action="store_true")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, not args.no_host)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, watcher


if __name__ == "__main__":
    sys.exit(main())
