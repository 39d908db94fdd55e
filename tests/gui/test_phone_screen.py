"""A phone's screen: on a 360x720 portrait screen, and on the 720x360 landscape screen it turns
to, the window fills the screen instead of the handheld's fixed 480x640, the soft keys lie on the
screen and work, and the video is fitted to the width in portrait and to the height in
landscape."""
import os
import sys
import time

from qelozy_gui import Session, check, run, set_screen_size, wait_until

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


def check_menu(s, menu_pid, size):
    """The menu's window fills the screen; its soft keys lie on it and open the menu."""
    menu = s.shown_window("QeloZyMenu")
    wait_until(lambda: s.geometry(menu) == size, 5,
               "the menu's window to be %dx%d (it is %dx%d)" % (size + s.geometry(menu)))
    check_on_screen(s, menu_pid, "push button", "Channels", size)
    check_on_screen(s, menu_pid, "toggle button", "Menu", size)
    s.press(menu_pid, "Menu", role="toggle button")
    s.find(menu_pid, "menu item", "Home")
    s.key("Escape")


def check_playback(s, menu_pid, player_pid, size):
    """Plays on a screen of `size`; returns the picture box and the soft keys' top. The video ends
    with Stop."""
    s.play_first_video(menu_pid, player_pid, "Moving Test Source")
    player = s.shown_window("QeloZy")
    check(s.geometry(player) == size, "the player's window is %dx%d" % s.geometry(player))
    keys_top = min(check_on_screen(s, player_pid, "push button", label, size)
                   for label in ("Pause", "Stop"))
    time.sleep(1.0)
    # QZ_SHOT=/tmp/shot-%dx%d.png keeps the screenshots.
    keep = os.environ.get("QZ_SHOT")
    box = picture_box(s.screenshot(player, keep % size if keep else None), keys_top - NAME_BAR)
    # The soft keys work: Pause holds the video and offers Play; Stop ends it.
    s.press(player_pid, "Pause")
    s.find(player_pid, "push button", "Play")
    stopped = s.trace()[-1].ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    s.wait_trace("page-loaded", pid=menu_pid, after=stopped)
    return box, keys_top, menu_pid


def test():
    s = Session("phone-screen", accepted=True)
    s.start_service()

    portrait = (360, 720)
    set_screen_size(s, *portrait)
    _, player_pid, menu_pid = s.start_browsing()
    check_menu(s, menu_pid, portrait)
    (x, y, w, h), keys_top, menu_pid = check_playback(s, menu_pid, player_pid, portrait)
    # Fitted to the width: the 4:3 picture spans the screen.
    check(w >= portrait[0] - 4, "the portrait picture is %d wide, not the screen's width" % w)
    check(abs(h - w * 3 / 4) <= 8, "the portrait picture is %dx%d, not 4:3" % (w, h))
    check(y + h <= keys_top, "the picture runs into the soft keys")

    # The phone turns to landscape: the window fills the turned screen.
    landscape = (720, 360)
    set_screen_size(s, *landscape)
    check_menu(s, menu_pid, landscape)
    (x, y, w, h), keys_top, _ = check_playback(s, menu_pid, player_pid, landscape)
    # Fitted to the height: the picture is as tall as the area above the bars allows and narrower
    # than the screen.
    check(w < landscape[0] - 40, "the landscape picture is %d wide: fitted to the width" % w)
    check(h >= (keys_top - NAME_BAR) * 0.8, "the landscape picture is %d tall in %d rows" %
          (h, keys_top - NAME_BAR))
    check(abs(w - h * 4 / 3) <= 10, "the landscape picture is %dx%d, not 4:3" % (w, h))


if __name__ == "__main__":
    sys.exit(run(test))
