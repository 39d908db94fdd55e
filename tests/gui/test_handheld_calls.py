"""Incoming calls reported on the system bus pause a playing video: oFono (a modem's
VoiceCallManager adds a call whose State is "incoming") and ModemManager (a Modem.Voice adds a call
whose State is ringing-in). Within 2 s the video is paused and the soft key offers Play; the end of
the call does not resume it, Play does. Calls going out do not pause; a waiting call does, also one
on the path of an ended call."""
import sys
import time

import dbus

from qelozy_gui import Session, check, run

MOCK = "org.freedesktop.DBus.Mock"
OFONO_CALLS = "org.ofono.VoiceCallManager"
MM = "org.freedesktop.ModemManager1"
MM_VOICE = MM + ".Modem.Voice"
MM_CALL = MM + ".Call"
MM_RINGING_OUT, MM_RINGING_IN, MM_TERMINATED = 2, 3, 7


def ofono_call(modem, number, path, state):
    """A call object on the oFono modem, announced by CallAdded as oFono does."""
    properties = {"State": dbus.String(state, variant_level=1),
                  "LineIdentification": dbus.String(number, variant_level=1)}
    modem.AddObject(path, "org.ofono.VoiceCall", properties, [], dbus_interface=MOCK)
    modem.EmitSignal(OFONO_CALLS, "CallAdded", "oa{sv}", [dbus.ObjectPath(path), properties],
                     dbus_interface=MOCK)


def mm_call(s, manager, number, state):
    """A call object of ModemManager, announced by the modem's CallAdded (which carries only the
    path: its State is asked); returns the call object."""
    path = "/org/freedesktop/ModemManager1/Call/%s" % number
    manager.AddObject(path, MM_CALL, {"State": dbus.Int32(state), "Number": number,
                                      "Direction": dbus.Int32(1 if state == MM_RINGING_IN else 2)},
                      [], dbus_interface=MOCK)
    modem = manager_bus(s).get_object(MM, "/org/freedesktop/ModemManager1/Modem/0")
    modem.EmitSignal(MM_VOICE, "CallAdded", "o", [dbus.ObjectPath(path)], dbus_interface=MOCK)
    return manager_bus(s).get_object(MM, path)


def manager_bus(s):
    import dbusmock
    return dbusmock.DBusTestCase.get_dbus(system_bus=True)


def paused_by_call(s, player_pid, ring):
    """Rings with `ring()` and checks the pause within 2 s and Play on the soft key."""
    before = s.trace()[-1].ms
    ring()
    s.wait_trace("paused", pid=player_pid, after=before, timeout=2)
    s.find(player_pid, "push button", "Play", timeout=2)
    return before


def resumed_only_by_play(s, player_pid, hang_up, paused_at):
    hang_up()
    time.sleep(1.5)
    check(not [t for t in s.trace("resumed", pid=player_pid) if t.ms > paused_at],
          "the end of the call resumed the video")
    s.find(player_pid, "push button", "Play")
    s.press(player_pid, "Play")
    s.wait_trace("resumed", pid=player_pid, after=paused_at, timeout=10)
    s.find(player_pid, "push button", "Pause")


def test():
    s = Session("handheld-calls", accepted=True)
    s.start_system_bus()
    s.start_mock("ofono")
    modem = manager_bus(s).get_object("org.ofono", "/ril_0")
    manager = s.start_mock_service(MM, "/org/freedesktop/ModemManager1",
                                   "org.freedesktop.DBus.ObjectManager")
    manager.AddObject("/org/freedesktop/ModemManager1/Modem/0", MM_VOICE,
                      {"Calls": dbus.Array([], signature="o")}, [], dbus_interface=MOCK)
    s.start_service()
    _, player_pid, menu_pid = s.start_browsing()
    s.play_first_video(menu_pid, player_pid, "Moving Test Source")

    # Calls going out ring elsewhere: the video plays on.
    ofono_call(modem, "+100", "/ril_0/voicecall01", "dialing")
    mm_call(s, manager, "101", MM_RINGING_OUT)
    time.sleep(1.5)
    check(not s.trace("paused", pid=player_pid), "a call going out paused the video")
    s.find(player_pid, "push button", "Pause")

    # oFono: an incoming call.
    path = "/ril_0/voicecall02"
    at = paused_by_call(s, player_pid, lambda: ofono_call(modem, "+200", path, "incoming"))
    resumed_only_by_play(
        s, player_pid,
        lambda: modem.EmitSignal(OFONO_CALLS, "CallRemoved", "o", [dbus.ObjectPath(path)],
                                 dbus_interface=MOCK), at)

    # oFono gives a new call the path of one that ended: it rings all the same.
    modem.RemoveObject(path, dbus_interface=MOCK)
    at = paused_by_call(s, player_pid, lambda: ofono_call(modem, "+300", path, "waiting"))
    resumed_only_by_play(
        s, player_pid,
        lambda: modem.EmitSignal(OFONO_CALLS, "CallRemoved", "o", [dbus.ObjectPath(path)],
                                 dbus_interface=MOCK), at)

    # ModemManager: a call ringing in.
    calls = []
    at = paused_by_call(s, player_pid,
                        lambda: calls.append(mm_call(s, manager, "201", MM_RINGING_IN)))
    resumed_only_by_play(
        s, player_pid,
        lambda: calls[0].EmitSignal(MM_CALL, "StateChanged", "iiu",
                                    [dbus.Int32(MM_RINGING_IN), dbus.Int32(MM_TERMINATED),
                                     dbus.UInt32(0)], dbus_interface=MOCK), at)


if __name__ == "__main__":
    sys.exit(run(test))
