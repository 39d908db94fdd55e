"""Controls around a playing video: the volume keys change the sound and the indicator (and,
without playback, scroll the page one step); F switches full screen on and off; a resized window
gets the video drawn at its new size and goes on playing; a rotated screen (its width changes)
pauses the video, which then resumes with Play; the screensaver is held off while the video
plays."""
import os
import subprocess
import sys
import time

from qelozy_gui import (AUDIO_BYTES_PER_SECOND, Session, check, crop, difference, run,
                        screen_size, set_screen_size, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))


def focus(s, window):
    subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, env=s.env)


def last_second_rms(s):
    end = s.audio_size()
    return s.audio_rms(end - AUDIO_BYTES_PER_SECOND // 2, end)


def test():
    s = Session("controls", accepted=True)
    s.start_service()
    saver_log = os.path.join(s.root, "screensaver.log")
    saver = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "screensaver_standin.py"),
                              saver_log], stdout=subprocess.PIPE, text=True, env=s.env)
    s.processes.append(saver)
    check(saver.stdout.readline().strip() == "ready", "the stand-in screensaver did not start")

    _, player_pid, menu_pid = s.start_browsing()

    # Without playback a volume key scrolls the page by one step (press and release together).
    menu_window = s.shown_window("QeloZyMenu")
    subprocess.run(["xdotool", "windowsize", "--sync", str(menu_window), "480", "180"],
                   check=True, env=s.env)
    time.sleep(1.0)
    focus(s, menu_window)
    before = s.screenshot(menu_window, "/tmp/qz/before.png" if os.environ.get("QZ_DEBUG") else None)
    s.key("XF86AudioLowerVolume")
    wait_until(lambda: s.trace("scroll-step", pid=menu_pid), 5, "a scroll step")
    time.sleep(0.5)
    check(len(s.trace("scroll-step", pid=menu_pid)) == 1, "one key press scrolled twice")
    after = s.screenshot(menu_window, "/tmp/qz/after.png" if os.environ.get("QZ_DEBUG") else None)
    check(difference(before[2], after[2]) > 1.0, "the page did not scroll")
    subprocess.run(["xdotool", "windowsize", "--sync", str(menu_window), "480", "640"],
                   check=True, env=s.env)

    s.activate(s.find(menu_pid, "link", "Moving Test Source"))
    s.wait_trace("first-frame", pid=player_pid, timeout=30)
    wait_until(lambda: "Inhibit" in open(saver_log).read(), 5, "the screensaver to be inhibited")
    window = s.shown_window("QeloZy")
    focus(s, window)
    time.sleep(1.0)

    # Volume: from the starting 50 % down to nothing, then up to full. The indicator says its
    # level to a screen reader, and its picture fills the height of the name bar.
    indicator = s.extents(player_pid, "drawing area", "Volume 50%")
    half = last_second_rms(s)
    picture_half = crop(s.screenshot(window), *indicator)
    for _ in range(2):
        s.key("XF86AudioLowerVolume")
    s.wait_trace("volume", pid=player_pid, detail="0")
    time.sleep(0.8)
    check(last_second_rms(s) < half / 10, "the sound did not go down")
    s.find(player_pid, "drawing area", "Volume 0%", timeout=5)
    picture_off = crop(s.screenshot(window), *indicator)
    check(difference(picture_half, picture_off) > 1.0, "the indicator did not change")
    for _ in range(4):
        s.key("XF86AudioRaiseVolume")
    s.wait_trace("volume", pid=player_pid, detail="100")
    time.sleep(0.8)
    check(last_second_rms(s) > half * 1.5, "full volume is not louder than half")
    s.find(player_pid, "drawing area", "Volume 100%", timeout=5)
    x, y, w, h = indicator
    check(h >= 16 and w >= h, "the volume indicator is %dx%d" % (w, h))
    picture_full = crop(s.screenshot(window), *indicator)
    lit_rows = [row for row in range(h)
                if max(picture_full[row * w * 3:(row + 1) * w * 3]) > 150]
    check(lit_rows and lit_rows[-1] - lit_rows[0] + 1 >= h * 0.8,
          "the volume picture covers %d of the indicator's %d rows" %
          (lit_rows[-1] - lit_rows[0] + 1 if lit_rows else 0, h))

    # Full screen on and off.
    normal = s.geometry(window)
    s.key("f")
    wait_until(lambda: s.geometry(window)[0] > normal[0], 5, "full screen")
    s.key("f")
    wait_until(lambda: s.geometry(window) == normal, 5, "the normal window again")

    # A resized window: the video is drawn at the new size (it fills the wider area). (Playback
    # need not have started with a display change: the window may already have had its size.)
    resized = s.trace(pid=player_pid)[-1].ms
    subprocess.run(["xdotool", "windowsize", "--sync", str(window), "720", "900"], check=True,
                   env=s.env)
    s.wait_trace("display-change", pid=player_pid, after=resized)
    time.sleep(0.5)
    x, y, w, h = s.extents(player_pid, "drawing area", "Video")
    check(w >= 700, "the video area did not grow (%d wide)" % w)
    shot = s.screenshot(window)
    row = crop(shot, x, y + h // 2, w, 1)
    edge = w // 10
    left, right = row[: edge * 3], row[-edge * 3:]
    check(sum(left) / len(left) > 20 and sum(right) / len(right) > 20,
          "the picture does not reach across the resized window")
    s.find(player_pid, "push button", "Pause")
    check(not s.trace("paused", pid=player_pid), "a resized window paused the video")

    # Rotation: the screen turns to portrait (narrower, as tall), and the video pauses. Turning it
    # back while paused keeps it paused; Play resumes picture and sound.
    landscape = screen_size(s)
    turned = s.trace(pid=player_pid)[-1].ms
    set_screen_size(s, 800, landscape[1])
    s.wait_trace("rotation", pid=player_pid, detail="800", after=turned)
    s.wait_trace("paused", pid=player_pid, after=turned)
    s.find(player_pid, "push button", "Play")
    set_screen_size(s, *landscape)
    s.wait_trace("rotation", pid=player_pid, detail=str(landscape[0]), after=turned)
    time.sleep(0.5)
    s.find(player_pid, "push button", "Play")
    check(not s.trace("resumed", pid=player_pid), "turning the screen back resumed the video")
    s.press(player_pid, "Play")
    s.wait_trace("resumed", pid=player_pid, timeout=10)
    s.find(player_pid, "push button", "Pause")
    resumed_at = s.audio_size()
    time.sleep(1.5)
    check(s.audio_rms(resumed_at + AUDIO_BYTES_PER_SECOND // 2, s.audio_size()) > half / 2,
          "no sound after Play")

    s.press(player_pid, "Stop")
    wait_until(lambda: "UnInhibit" in open(saver_log).read(), 5,
               "the screensaver to be released")


if __name__ == "__main__":
    sys.exit(run(test))
