"""A "qeloplay:" link: the menu hands the video over (status 0), the buffering page shows its
progress, the video plays in the page view with its sound; Pause holds picture and sound and the
soft key shows "Play"; Play resumes; Stop brings the menu back on the page the user left. A video
played to its end does the same, and Back from there leads through the pages it led through before
the video."""
import os
import sys
import time

from qelozy_gui import (AUDIO_BYTES_PER_SECOND, Session, check, crop, difference, mean, run,
                        wait_until)

SILENCE_RMS = 30
SOUND_RMS = 300


def picture_checks(s, window, area):
    x, y, w, h = area
    first = s.screenshot(window)
    time.sleep(0.6)
    second = s.screenshot(window)
    a = crop(first, x, y, w, h)
    b = crop(second, x, y, w, h)
    check(mean(a) > 20, "the video area is black")
    check(difference(a, b) > 1.0, "the picture does not move")
    # The 4:3 picture sits inside the portrait area with black rows above and below it: nothing
    # of it is cut off at the top or the bottom.
    top = crop(second, x, y, w, 4)
    bottom = crop(second, x, y + h - 4, w, 4)
    check(mean(top) < 10 and mean(bottom) < 10, "the picture touches the area's edge")
    return second


def test():
    s = Session("playback", accepted=True)
    s.start_service()
    player, player_pid, menu_pid = s.start_browsing()

    s.activate(s.find(menu_pid, "link", "Test Source"))
    check(s.menu_exit() == "status=0", "the menu did not hand the video over")
    s.wait_trace("first-frame", timeout=30)
    progress = [t.detail for t in s.trace("progress", pid=player_pid)]
    check(any(p.endswith(" page") and "%" in p for p in progress),
          "no progress on the buffering page: %s" % progress)
    window = s.shown_window("QeloZy")
    s.find(player_pid, "push button", "Pause")
    area = s.extents(player_pid, "drawing area", "Video")
    time.sleep(1.0)
    picture_checks(s, window, area)
    if os.environ.get("QELOZY_GUI_SHOTS"):
        s.screenshot(window, os.path.join(os.environ["QELOZY_GUI_SHOTS"], "playing.png"))
    end = s.audio_size()
    check(s.audio_rms(end - AUDIO_BYTES_PER_SECOND, end) > SOUND_RMS, "no sound while playing")

    # Pause: picture and sound hold, the soft key offers Play.
    s.press(player_pid, "Pause")
    paused_at = s.audio_size()
    s.find(player_pid, "push button", "Play")
    time.sleep(1.5)
    held = s.audio_size()
    check(s.audio_rms(paused_at + AUDIO_BYTES_PER_SECOND // 2, held) < SILENCE_RMS,
          "sound goes on 0.5 s after Pause")
    x, y, w, h = area
    a = crop(s.screenshot(window), x, y, w, h)
    time.sleep(0.5)
    b = crop(s.screenshot(window), x, y, w, h)
    check(difference(a, b) < 0.5, "the picture moves while paused")

    s.press(player_pid, "Play")
    s.find(player_pid, "push button", "Pause")
    resumed_at = s.audio_size()
    time.sleep(1.5)
    check(s.audio_rms(resumed_at + AUDIO_BYTES_PER_SECOND // 2, s.audio_size()) > SOUND_RMS,
          "no sound after Play")

    # Stop: the menu comes back on the home page the user left.
    stopped = s.wait_trace("resumed").ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    s.wait_trace("page-loaded", pid=menu_pid, detail="/GetHomePage.php?")

    # A video played to its end brings the menu back as well, on the channel page it came from.
    s.activate(s.find(menu_pid, "link", "All channels"))
    s.activate(s.find(menu_pid, "link", "Test Patterns"))
    s.activate(s.find(menu_pid, "link", "RGB Test Pattern"))
    # (The end of this video, not the Stop of the one before.)
    handed = s.wait_trace("exit", pid=menu_pid, after=stopped)
    ended = s.wait_trace("play-end", timeout=40, after=handed.ms)
    menu_pid = s.pid_of("menu", after=ended.ms)
    back_on = s.wait_trace("page-loaded", pid=menu_pid, detail="/channel.php?id=patterns",
                           after=ended.ms)
    check(player.poll() is None, "the player ended")

    # Back leads where it led before the video: the channels list, then the home page.
    s.press(menu_pid, "Back")
    channels = s.wait_trace("page-loaded", pid=menu_pid, after=back_on.ms)
    check("/GetNewChannels.php" in channels.detail, "Back after the video opened %s" %
          channels.detail)
    s.press(menu_pid, "Back")
    s.wait_trace("page-loaded", pid=menu_pid, detail="/GetHomePage.php?", after=channels.ms)


if __name__ == "__main__":
    sys.exit(run(test))
