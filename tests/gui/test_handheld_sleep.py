"""The system going to sleep (logind's PrepareForSleep) pauses a playing video like a call. While
the video plays the program holds a "delay" sleep inhibitor, which it gives back once the video has
paused; the user's Play takes it again. The resume after a sleep reopens the audio device, and only
that one resume does."""
import sys
import time

import dbus

from qelozy_gui import Session, check, run, wait_until

MOCK = "org.freedesktop.DBus.Mock"
MANAGER = "org.freedesktop.login1.Manager"
OURS = ("sleep", "QeloZy", "Pausing the video", "delay")


def our_inhibitors(logind):
    return [i for i in logind.ListInhibitors(dbus_interface=MANAGER) if tuple(i[:4]) == OURS]


def test():
    s = Session("handheld-sleep", accepted=True)
    s.start_system_bus()
    logind = s.start_mock("logind")
    s.start_service()
    _, player_pid, menu_pid = s.start_browsing()
    check(not our_inhibitors(logind), "sleep is held while no video plays")
    s.play_first_video(menu_pid, player_pid, "Moving Test Source")
    wait_until(lambda: len(our_inhibitors(logind)) == 1, 5, "our delay inhibitor")

    before = s.trace()[-1].ms
    logind.EmitSignal(MANAGER, "PrepareForSleep", "b", [True], dbus_interface=MOCK)
    s.wait_trace("paused", pid=player_pid, after=before, timeout=2)
    s.find(player_pid, "push button", "Play", timeout=2)
    wait_until(lambda: not our_inhibitors(logind), 5, "the inhibitor to be given back")
    logind.EmitSignal(MANAGER, "PrepareForSleep", "b", [False], dbus_interface=MOCK)
    time.sleep(1.0)
    check(not [t for t in s.trace("resumed", pid=player_pid) if t.ms > before],
          "waking up resumed the video")

    # Play after the sleep: the audio device is reopened and sleep is held again.
    s.press(player_pid, "Play")
    s.wait_trace("resumed", pid=player_pid, after=before, timeout=10)
    check(len([t for t in s.trace("audio-reopened", pid=player_pid) if t.ms > before]) == 1,
          "the resume after the sleep did not reopen the audio device")
    wait_until(lambda: len(our_inhibitors(logind)) == 1, 5, "the inhibitor to be taken again")

    # A plain pause and resume afterwards leaves the device alone.
    again = s.trace()[-1].ms
    s.press(player_pid, "Pause")
    s.wait_trace("paused", pid=player_pid, after=again, timeout=5)
    s.press(player_pid, "Play")
    s.wait_trace("resumed", pid=player_pid, after=again, timeout=5)
    check(not [t for t in s.trace("audio-reopened", pid=player_pid) if t.ms > again],
          "a plain resume reopened the audio device again")

    # The playback's end gives the inhibitor back.
    s.press(player_pid, "Stop")
    wait_until(lambda: not our_inhibitors(logind), 10, "the inhibitor to go with the playback")


if __name__ == "__main__":
    sys.exit(run(test))
