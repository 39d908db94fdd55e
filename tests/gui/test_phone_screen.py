"""A phone's screen: on a 360x720 portrait screen and on a 720x360 landscape one the window fills
the screen instead of the handheld's fixed 480x640, the soft keys lie on the screen and work, and
the video is fitted to the width in portrait and to the height in landscape."""
import os
import sys
import time

from qelozy_gui import Session, check, run, set_screen_size

# Brighter than the black around the picture (sum of the three channels).
LIT = 90
NAME_BAR = 22  # the name bar's rows above the soft keys


def picture_box(shot, bottom):
    """The lit pixels' bounding box above row `bottom`, as (x, y, width, height)."""
    width, _, data = shot
    xs, ys = [], []
    for y in range(0, bottom):
        row = data[y * width * 3:(y + 1) * width * 3]
        lit = [x for x in range(width) if sum(row[x * 3:x * 3 + 3]) > LIT]
        if lit:
            xs += (lit[0], lit[-1])
            ys.append(y)
    check(xs, "no picture shows")
    return min(xs), ys[0], max(xs) - min(xs) + 1, ys[-1] - ys[0] + 1


def check_on_screen(s, pid, role, name, size):
    x, y, w, h = s.extents(pid, role, name)
    check(w > 0 and h > 0 and x >= 0 and y >= 0 and x + w <= size[0] and y + h <= size[1],
          "%s %r lies at %r, off the %dx%d screen" % ((role, name, (x, y, w, h)) + size))
    return y


def one_screen(s, size, after):
    """Browses and plays on a screen of `size`; returns the picture box and the soft keys' top."""
    set_screen_size(s, *size)
    _, player_pid, menu_pid = s.start_browsing(after=after)
    menu = s.shown_window("QeloZyMenu")
    check(s.geometry(menu) == size, "the menu's window is %dx%d" % s.geometry(menu))
    check_on_screen(s, menu_pid, "push button", "Channels", size)
    check_on_screen(s, menu_pid, "toggle button", "Menu", size)
    s.press(menu_pid, "Menu", role="toggle button")
    s.find(menu_pid, "menu item", "Home")
    s.key("Escape")

    s.play_first_video(menu_pid, player_pid, "Moving Test Source")
    player = s.shown_window("QeloZy")
    check(s.geometry(player) == size, "the player's window is %dx%d" % s.geometry(player))
    keys_top = min(check_on_screen(s, player_pid, "push button", label, size)
                   for label in ("Pause", "Stop"))
    time.sleep(1.0)
    # QZ_SHOT=/tmp/shot-%dx%d.png keeps the screenshots.
    keep = os.environ.get("QZ_SHOT")
    box = picture_box(s.screenshot(player, keep % size if keep else None), keys_top - NAME_BAR)
    # The soft keys work: Pause holds the video and offers Play.
    s.press(player_pid, "Pause")
    s.find(player_pid, "push button", "Play")
    s.press(player_pid, "Stop")
    return box, keys_top, player_pid


def test():
    s = Session("phone-screen", accepted=True)
    s.start_service()

    portrait = (360, 720)
    (x, y, w, h), keys_top, player_pid = one_screen(s, portrait, 0.0)
    # Fitted to the width: the 4:3 picture spans the screen.
    check(w >= portrait[0] - 4, "the portrait picture is %d wide, not the screen's width" % w)
    check(abs(h - w * 3 / 4) <= 8, "the portrait picture is %dx%d, not 4:3" % (w, h))
    check(y + h <= keys_top, "the picture runs into the soft keys")

    # The program ends, and starts again on a landscape phone.
    ended = s.trace()[-1].ms
    s.menu_command(s.pid_of("menu", after=ended), "Exit")
    ended = s.wait_trace("exit", pid=player_pid, after=ended).ms
    landscape = (720, 360)
    (x, y, w, h), keys_top, _ = one_screen(s, landscape, ended)
    # Fitted to the height: the picture is as tall as the area above the bars allows and narrower
    # than the screen.
    check(w < landscape[0] - 40, "the landscape picture is %d wide: fitted to the width" % w)
    check(h >= (keys_top - 22) * 0.8, "the landscape picture is %d tall in %d rows" %
          (h, keys_top - 22))
    check(abs(w - h * 4 / 3) <= 10, "the landscape picture is %dx%d, not 4:3" % (w, h))


if __name__ == "__main__":
    sys.exit(run(test))
