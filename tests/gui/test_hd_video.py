"""The high-definition demo video (H.264 High + AAC, 1280x720) plays from the home page: its sound
is heard, its 16:9 picture is letterboxed into the portrait video area (as wide as the area, black
above and below) in the window's own 24-bit colours, and full screen shows it as wide as the
screen."""
import os
import sys
import time

from qelozy_gui import Session, check, crop, difference, mean, run, wait_until

# 16-bit stereo at 48 kHz, as the video's AAC sound comes.
HD_AUDIO_BYTES_PER_SECOND = 48000 * 2 * 2
SOUND_RMS = 300
BLACK = 12


def lit_rows(shot, x, y, w, h):
    """The first and last rows of the area (relative to y) that are not black."""
    rows = [row for row in range(h) if mean(crop(shot, x, y + row, w, 1)) > BLACK]
    return (rows[0], rows[-1]) if rows else (None, None)


def lit_columns(shot, x, y, w):
    """The first and last columns of one row that are not black."""
    line = crop(shot, x, y, w, 1)
    columns = [c for c in range(w) if max(line[c * 3:c * 3 + 3]) > BLACK]
    return (columns[0], columns[-1]) if columns else (None, None)


def check_letterboxed(shot, area, what):
    """A 16:9 picture as wide as the area, its height following from that width, centred within
    a few rows (the normal window lifts the picture a little above the centre)."""
    x, y, w, h = area
    top, bottom = lit_rows(shot, x, y, w, h)
    check(top is not None, "%s: the video area is black" % what)
    height = bottom - top + 1
    expected = w * 9 // 16
    check(abs(height - expected) <= 4,
          "%s: the picture is %d rows high in a %dx%d area, not %d" % (what, height, w, h,
                                                                     expected))
    check(top > 8 and h - 1 - bottom > 8, "%s: no black bars above and below (rows %d-%d of %d)"
          % (what, top, bottom, h))
    check(abs(top - (h - 1 - bottom)) <= 24, "%s: the picture is not centred (rows %d-%d of %d)"
          % (what, top, bottom, h))
    left, right = lit_columns(shot, x, y + (top + bottom) // 2, w)
    check(left is not None and left <= 2 and right >= w - 3,
          "%s: the picture spans columns %s-%s of %d" % (what, left, right, w))
    return top, bottom


def check_true_colour(shot, area, rows):
    """A 16-bit picture has 32 levels of red and blue: the moving test source's gradients show
    far more in 24 bits."""
    x, y, w, _ = area
    top, bottom = rows
    picture = crop(shot, x, y + top, w, bottom - top + 1)
    reds = {picture[i] for i in range(0, len(picture), 3)}
    blues = {picture[i] for i in range(2, len(picture), 3)}
    check(len(reds) > 64 and len(blues) > 64,
          "the picture shows %d levels of red and %d of blue: 16-bit colours" %
          (len(reds), len(blues)))


def test():
    s = Session("hd", accepted=True)
    s.start_service()
    _, player_pid, menu_pid = s.start_browsing()

    s.activate(s.find(menu_pid, "link", "HD Moving Test Source"))
    check(s.menu_exit() == "status=0", "the menu did not hand the video over")
    s.wait_trace("first-frame", pid=player_pid, timeout=40)
    window = s.shown_window("QeloZy")
    s.find(player_pid, "push button", "Pause")
    area = s.extents(player_pid, "drawing area", "Video")
    time.sleep(1.5)

    shots = os.environ.get("QELOZY_GUI_SHOTS")
    first = s.screenshot(window, shots and os.path.join(shots, "hd-window.png"))
    rows = check_letterboxed(first, area, "normal window")
    check_true_colour(first, area, rows)
    time.sleep(0.6)
    second = s.screenshot(window)
    x, y, w, h = area
    check(difference(crop(first, x, y, w, h), crop(second, x, y, w, h)) > 1.0,
          "the picture does not move")
    end = s.audio_size()
    check(s.audio_rms(end - HD_AUDIO_BYTES_PER_SECOND // 2, end) > SOUND_RMS,
          "no sound while playing")

    # Full screen: the picture as wide as the screen, letterboxed in its height.
    normal = s.geometry(window)
    screen = s.x().screen()
    full = (screen.width_in_pixels, screen.height_in_pixels)
    s.key("f")
    wait_until(lambda: s.geometry(window) == full, 5, "full screen")
    time.sleep(1.0)
    check_letterboxed(s.screenshot(window, shots and os.path.join(shots, "hd-full.png")),
                      (0, 0) + full, "full screen")
    s.key("f")
    wait_until(lambda: s.geometry(window) == normal, 5, "the normal window again")

    stopped = s.trace(pid=player_pid)[-1].ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    s.wait_trace("page-loaded", pid=menu_pid, detail="/GetHomePage.php?")


if __name__ == "__main__":
    sys.exit(run(test))
