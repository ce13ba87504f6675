#!/usr/bin/python3
"""A desktop portal for tests, on a private session bus, stricter than the real ones.

It owns org.freedesktop.portal.Desktop (and a backend's name beside it) and serves the host registry, GlobalShortcuts and
Session objects. It answers every request with its Response signal *before* the method
returns (a caller that subscribes late misses it), refuses a second bind of one session,
refuses calls from a connection that has not registered its application id (portals from
1.21) unless --old, and returns the session handle as a string. Tests steer it and read
what it was asked through test.portal.Control at /control.

  --old            no host registry (UnknownMethod), no application id needed (portal < 1.19)
  --version N      GlobalShortcuts version (2 adds ConfigureShortcuts; 0: no such interface)
  --refuse         the user declines every shortcut session (response 1)
  --rd-version N   RemoteDesktop version (2 adds restore tokens; 0: no such interface)
  --consent no     the user declines the RemoteDesktop dialog
  --dialog-lingers MS  the consent dialog keeps the keyboard for MS after its answer, as GNOME
                   43's does while it closes: keys sent meanwhile are taken and lost
  --desktop plasma5  GlobalShortcuts as Plasma 5.27 does it: CreateSession binds the list in
                   its "shortcuts" option and answers with it; BindShortcuts ignores its list,
                   answers success with no shortcuts and opens the desktop's settings
  --bind-answer no-trigger  BindShortcuts answers with the ids but no key (none bound)
"""
import argparse
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
REGISTRY = "org.freedesktop.host.portal.Registry"
CONTROL = "test.portal.Control"
REMOTE = "org.freedesktop.portal.RemoteDesktop"
BACKEND = "org.freedesktop.impl.portal.desktop.fake"


class Refused(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.NotAllowed"


class Invalid(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.portal.Error.InvalidArgument"


class UnknownMethod(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.DBus.Error.UnknownMethod"


def sender_part(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal, owner):
        super().__init__(bus, path)
        self.path, self.portal, self.owner = path, portal, owner
        self.bound = None  # the shortcuts once bound
        self.open = True
        self.forgotten = False  # by a backend that restarted; the frontend still has it

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.log.append("Close")
        self.end(signal=False)

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass

    def end(self, signal):
        if not self.open:
            return
        self.open = False
        self.portal.sessions.pop(self.path, None)
        getattr(self.portal, "remote", {}).pop(self.path, None)
        if signal:
            self.Closed({})
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, PATH)
        self.bus, self.args = bus, args
        self.log = []
        self.registered = {}  # sender -> app id
        self.sessions = {}
        self.requests = []

    def check(self, sender):
        if not self.args.old and sender not in self.registered:
            raise Refused("no application id registered for this connection")

    def answer(self, sender, options, code, results):
        """Emits Response at the predicted path now, before the method's reply is sent."""
        token = options.get("handle_token")
        if not token:
            raise Invalid("handle_token missing")
        path = "%s/request/%s/%s" % (PATH, sender_part(sender), token)
        request = Request(self.bus, path)
        self.requests.append(request)
        request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
        GLib.idle_add(lambda: request.remove_from_connection() and False)
        return dbus.ObjectPath(path)

    # ---- host registry
    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="", sender_keyword="sender")
    def Register(self, app_id, options, sender=None):
        if self.args.old:
            raise UnknownMethod("No such method Register")
        if sender in self.registered:
            raise Refused("already registered")
        self.registered[sender] = app_id
        self.log.append("Register " + app_id)

    # ---- GlobalShortcuts
    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.need_interface()
        self.check(sender)
        token = options.get("session_handle_token")
        if not token:
            raise Invalid("session_handle_token missing")
        path = "%s/session/%s/%s" % (PATH, sender_part(sender), token)
        plasma = self.args.desktop == "plasma5"
        listed = options.get("shortcuts", []) if plasma else []
        self.log.append(" ".join(["CreateSession " + str(token)] + [
            "%s %s" % (i, p.get("preferred_trigger", "")) for i, p in listed]))
        if self.args.refuse:
            return self.answer(sender, options, 1, {})
        if path in self.sessions:
            # xdg-desktop-portal cannot export a second session at the path: it answers 2.
            self.log.append("CreateSession refused: the session exists")
            return self.answer(sender, options, 2, {})
        session = Session(self.bus, path, self, sender)
        self.sessions[path] = session
        results = {"session_handle": dbus.String(path)}
        if plasma:
            session.bound = [self.describe(i, p) for i, p in listed]
            results["shortcuts"] = self.shortcut_array(session.bound)
        return self.answer(sender, options, 0, results)

    @staticmethod
    def describe(shortcut_id, props):
        trigger = str(props.get("preferred_trigger", ""))
        return (str(shortcut_id), {
            "description": props.get("description", ""),
            "trigger_description": trigger.replace("CTRL", "Ctrl").replace("ALT", "Alt")
            .replace("SHIFT", "Shift").replace("LOGO", "Super")})

    @staticmethod
    def shortcut_array(bound):
        return dbus.Array([dbus.Struct((i, dbus.Dictionary(p, signature="sv"))) for i, p in bound],
                          signature="(sa{sv})")

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session_path, shortcuts, parent, options, sender=None):
        self.need_interface()
        self.check(sender)
        session = self.sessions.get(str(session_path))
        if session is None or session.owner != sender or session.forgotten:
            raise Invalid("no such session")
        if self.args.desktop == "plasma5":
            # The list is ignored; the answer is success with nothing in it.
            self.log.append("BindShortcuts ignored, opens systemsettings://kcm_keys/"
                            + session.path.rsplit("/", 1)[-1])
            return self.answer(sender, options, 0, {"shortcuts": self.shortcut_array([])})
        if session.bound is not None:
            raise Invalid("shortcuts of a session can be bound only once")
        bound = []
        for shortcut_id, props in shortcuts:
            self.log.append("BindShortcuts %s %s" % (shortcut_id, props.get("preferred_trigger", "")))
            bound.append(self.describe(shortcut_id, props))
        if self.args.bind_answer == "no-trigger":
            session.bound = []
            answered = [(i, dict(p, trigger_description="")) for i, p in bound]
        else:
            session.bound = answered = bound
        return self.answer(sender, options, 0, {"shortcuts": self.shortcut_array(answered)})

    @dbus.service.method(SHORTCUTS, in_signature="osa{sv}", out_signature="",
                         sender_keyword="sender")
    def ConfigureShortcuts(self, session_path, parent, options, sender=None):
        self.need_interface()
        if self.args.version < 2:
            raise UnknownMethod("No such method ConfigureShortcuts")
        session = self.sessions.get(str(session_path))
        if session is None or session.bound is None:
            raise Invalid("no such session")
        self.log.append("ConfigureShortcuts")
        # The user picks Super+J in the desktop's dialog.
        session.bound = [(i, dict(p, trigger_description="Super+J")) for i, p in session.bound]
        self.ShortcutsChanged(dbus.ObjectPath(session.path), dbus.Array(
            [dbus.Struct((i, dbus.Dictionary(p, signature="sv"))) for i, p in session.bound],
            signature="(sa{sv})"))

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass

    def need_interface(self):
        if self.args.version == 0:
            raise UnknownMethod("No such interface " + SHORTCUTS)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SHORTCUTS and name == "version" and self.args.version > 0:
            return dbus.UInt32(self.args.version)
        if interface == REMOTE and name == "version" and self.args.rd_version > 0:
            return dbus.UInt32(self.args.rd_version)
        raise dbus.DBusException("No such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    # ---- the test's controls
    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Calls(self):
        return self.log

    @dbus.service.method(CONTROL, in_signature="su", out_signature="")
    def Press(self, shortcut_id, repeats):
        """Presses the key bound to the shortcut and holds it for `repeats` more Activated."""
        for session in list(self.sessions.values()):
            if session.forgotten:
                continue
            if session.bound and any(i == shortcut_id for i, _ in session.bound):
                for n in range(1 + repeats):
                    self.Activated(dbus.ObjectPath(session.path), shortcut_id, dbus.UInt64(n), {})

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Release(self, shortcut_id):
        for session in list(self.sessions.values()):
            if session.bound:
                self.Deactivated(dbus.ObjectPath(session.path), shortcut_id, dbus.UInt64(0), {})

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def OpenSessions(self):
        return len([s for s in self.sessions.values() if not s.forgotten])

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def SetRefuse(self, refuse):
        """From now on the user declines (or accepts again) every new shortcut session."""
        self.args.refuse = bool(refuse)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def CloseSessions(self):
        """The desktop ends every session, as when the user removes the shortcuts."""
        for session in list(self.sessions.values()):
            session.end(signal=True)


class FullPortal(Portal):
    """Adds RemoteDesktop: a consent dialog the test answers in advance (--consent), restore
    tokens that work once each (every start hands out a new one), keys only on a started
    session with a keyboard."""

    def __init__(self, bus, args):
        super().__init__(bus, args)
        self.tokens = set()
        self.issued = 0
        self.remote = {}  # session path -> {"devices": u, "token": s, "started": b}
        self.fail_keys = 0
        self.taking = 0
        self.dialog_until = 0.0  # monotonic time the answered dialog lets the keyboard go

    @dbus.service.method(REMOTE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        if self.args.rd_version == 0:
            raise UnknownMethod("No such interface " + REMOTE)
        self.check(sender)
        path = "%s/session/%s/%s" % (PATH, sender_part(sender), options["session_handle_token"])
        self.log.append("RemoteDesktop.CreateSession")
        self.sessions[path] = Session(self.bus, path, self, sender)
        self.remote[path] = {"devices": 0, "token": "", "started": False}
        return self.answer(sender, options, 0, {"session_handle": dbus.String(path)})

    @dbus.service.method(REMOTE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        state = self.remote.get(str(session))
        if state is None or state["started"]:
            raise Invalid("no such session, or started")
        if "restore_token" in options and self.args.rd_version < 2:
            raise Invalid("restore_token needs version 2")
        state["devices"] = int(options.get("types", 0))
        state["token"] = str(options.get("restore_token", ""))
        state["persist"] = int(options.get("persist_mode", 0))
        self.log.append("SelectDevices token=" + (state["token"] or "-"))
        return self.answer(sender, options, 0, {})

    @dbus.service.method(REMOTE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent, options, sender=None):
        state = self.remote.get(str(session))
        if state is None or state["started"]:
            raise Invalid("no such session, or started")
        if state["token"] in self.tokens:
            self.tokens.discard(state["token"])
            self.log.append("Start restored")
        else:
            self.log.append("Start asked")
            if self.args.consent == "no":
                return self.answer(sender, options, 1, {})
            self.dialog_until = time.monotonic() + self.args.dialog_lingers / 1000.0
        state["started"] = True
        results = {"devices": dbus.UInt32(state["devices"])}
        if state.get("persist") == 2:
            self.issued += 1
            token = "token-%d" % self.issued
            self.tokens.add(token)
            results["restore_token"] = dbus.String(token)
        return self.answer(sender, options, 0, results)

    @dbus.service.method(REMOTE, in_signature="oa{sv}iu", out_signature="",
                         async_callbacks=("reply", "error"))
    def NotifyKeyboardKeysym(self, session, options, keysym, state, reply, error):
        """Takes a key a little later, as a compositor does: a key sent before the last one
        was taken is logged as "Key overlap" (the real desktops lost or reordered those)."""
        started = self.remote.get(str(session))
        if not started and self.args.desktop == "plasma5":
            # Plasma 5.27's backend logs "non-existing session" and answers success.
            self.log.append("Key %d dropped" % keysym)
            reply()
            return
        if not started or not started["started"] or not started["devices"] & 1:
            # The backend's "non-existing session" after it restarted.
            self.log.append("Key %d refused" % keysym)
            error(Invalid("no keyboard in this session"))
            return
        if time.monotonic() < self.dialog_until:
            self.log.append("Key %d lost to the dialog" % keysym)
            reply()
            return
        if self.fail_keys > 0:
            self.fail_keys -= 1
            if self.fail_keys == 0:
                self.log.append("Key %d failed" % keysym)
                error(dbus.DBusException("the compositor dropped the key",
                                         name="org.freedesktop.DBus.Error.Failed"))
                return
        if self.taking:
            self.log.append("Key overlap")
        self.taking += 1

        def take():
            self.taking -= 1
            self.log.append("Key %d %s" % (keysym, "down" if state else "up"))
            reply()
            return False
        GLib.timeout_add(20, take)

    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def FailKey(self, n):
        """The n-th key call from now fails."""
        self.fail_keys = int(n)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def RestartBackend(self):
        """The desktop's backend restarts (the frontend stays): every session is gone for
        the backend and nobody is told, as xdg-desktop-portal sends no Closed then; the
        frontend keeps each session's object until it is closed, so a new session at the
        same path is refused meanwhile. The backend's own name leaves the bus and comes
        back."""
        self.log.append("backend restarted")
        self.remote.clear()
        for session in self.sessions.values():
            session.forgotten = True
        self.backend_name = None

        def back():
            self.backend_name = dbus.service.BusName(BACKEND, self.backend_bus, do_not_queue=True)
            return False
        GLib.timeout_add(50, back)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def ForgetTokens(self):
        """The user revokes the consent in the desktop's settings."""
        self.tokens.clear()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--old", action="store_true")
    parser.add_argument("--version", type=int, default=1)
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--rd-version", type=int, default=2)
    parser.add_argument("--consent", default="yes")
    parser.add_argument("--dialog-lingers", type=int, default=0)
    parser.add_argument("--desktop", default="")
    parser.add_argument("--bind-answer", default="")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = FullPortal(bus, args)
    # The backend is another process on the real desktops: a connection of its own.
    portal.backend_bus = dbus.SessionBus(private=True)
    portal.backend_name = dbus.service.BusName(BACKEND, portal.backend_bus, do_not_queue=True)
    name = dbus.service.BusName(PORTAL, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, portal


if __name__ == "__main__":
    sys.exit(main())
