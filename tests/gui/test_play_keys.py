"""qelozy-play's window keys, pressed on the real window (openbox manages the display): m mutes and
unmutes, 9 and 0 move the volume (heard in the captured sound), f switches full screen on and off
(the window fills the screen and comes back), Space pauses (the sound stops coming and playback
ends that much later), and q quits with status 0 long before the video's end."""
import json
import os
import subprocess
import sys
import time

from qelozy_gui import BUILD, Session, check, make_flv, run, screen_size, wait_until
from test_window_manager import start_window_manager

PLAY = os.path.join(BUILD, "tools", "qelozy-play")
BYTES_PER_SECOND = 24000 * 2  # the disk capture: 16-bit mono at the player's output rate
SETTLE = 0.5  # seconds of sound the device may still hold after a key


def start_play(s, flv):
    # The tool keeps the accessibility bridge off unless told otherwise; the session's setting is
    # for the application.
    env = {k: v for k, v in s.env.items() if k != "NO_AT_BRIDGE"}
    process = subprocess.Popen([PLAY, "--video=window", "--size=320x240", "--audio=disk:" + s.audio,
                                "--stats", flv], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    s.processes.append(process)

    def window():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                               env=s.env, capture_output=True, text=True).stdout.split()
        return int(found[0]) if found else None
    wid = wait_until(window, 15, "the qelozy-play window")
    subprocess.run(["xdotool", "windowactivate", "--sync", str(wid)], env=s.env, check=False)
    subprocess.run(["xdotool", "windowfocus", "--sync", str(wid)], env=s.env, check=True)
    return process, wid


def finish(process, timeout):
    out, err = process.communicate(timeout=timeout)
    stats = json.loads(out.strip().splitlines()[-1])
    return process.returncode, stats, err


def tone_after(s, seconds):
    """The level of the sound captured over the next `seconds`, after SETTLE for what the device
    still holds from before."""
    time.sleep(SETTLE)
    start = s.audio_size()
    time.sleep(seconds)
    return s.audio_rms(start, s.audio_size())


def test():
    s = Session("play_keys")
    start_window_manager(s)
    flv = make_flv(os.path.join(s.root, "tone.flv"), 16, "176x144", 25, 22050)
    process, wid = start_play(s, flv)
    wait_until(lambda: s.audio_size() > 2 * BYTES_PER_SECOND, 15, "two seconds of sound")

    # The sound's level: full, nothing while muted, back, lower for 9, back for 0.
    full = tone_after(s, 1.0)
    check(full > 1000, "a tone is heard before any key (rms %.0f)" % full)
    s.key("m")
    muted = tone_after(s, 1.0)
    s.key("m")
    unmuted = tone_after(s, 1.0)
    # Playback starts at half the device's volume; a key moves it by a tenth.
    for _ in range(2):
        s.key("9")
    lower = tone_after(s, 1.0)
    for _ in range(4):
        s.key("0")
    higher = tone_after(s, 1.0)
    check(muted < full * 0.02, "m mutes (rms %.0f of %.0f)" % (muted, full))
    check(abs(unmuted - full) < full * 0.1, "m again unmutes (rms %.0f of %.0f)" % (unmuted, full))
    check(full * 0.45 < lower < full * 0.75,
          "9 twice: 30 %% of 50 (rms %.0f of %.0f)" % (lower, full))
    check(full * 1.25 < higher < full * 1.55,
          "0 four times: 70 %% of 50 (rms %.0f of %.0f)" % (higher, full))

    # Full screen and back.
    width, height = screen_size(s)
    normal = s.geometry(wid)
    s.key("f")
    wait_until(lambda: s.geometry(wid) == (width, height), 10, "the window to fill the screen")
    s.key("f")
    wait_until(lambda: s.geometry(wid) == normal, 10, "the window to come back to %s" % (normal,))

    # A pause: no sound comes while paused, and playback ends that much later.
    s.key("space")
    time.sleep(SETTLE)
    paused_at = s.audio_size()
    time.sleep(2.0)
    check(s.audio_rms(paused_at, s.audio_size()) < full * 0.02, "no tone while paused")
    s.key("space")
    status, stats, err = finish(process, 40)
    check(status == 0, "played to its end after the keys: status %d, %s" % (status, err))
    check(stats["wall_ms"] >= (16 + 2) * 1000 - 500,
          "the pause held playback back (wall %d ms)" % stats["wall_ms"])

    # q quits at once, with status 0.
    process, wid = start_play(s, flv)
    wait_until(lambda: s.audio_size() > 0, 15, "the sound of the second run")
    time.sleep(1.0)
    quit_at = time.monotonic()
    s.key("q")
    status, stats, err = finish(process, 10)
    check(status == 0, "q ends with status 0 (%d, %s)" % (status, err))
    check(time.monotonic() - quit_at < 3, "q ends playback at once")
    check(stats["wall_ms"] < 8000, "q ends long before the video's end (%d ms)" % stats["wall_ms"])


if __name__ == "__main__":
    sys.exit(run(test))
