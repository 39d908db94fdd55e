"""Under a window manager (openbox on the test's display): a video start never leaves the screen
without a program window (the player's buffering page shows before the menu's window goes); the
place the user moved the window to holds for the video and for the page that comes back, and is
what the settings keep; a pause in full screen brings the paused picture back into the normal
window with its volume indicator, and F and Escape follow the real full-screen state before,
during and after the pause."""
import os
import re
import shutil
import subprocess
import sys
import threading
import time

from qelozy_gui import Session, check, crop, mean, run, unavailable, wait_until

def start_window_manager(s):
    if not shutil.which("openbox"):
        unavailable("openbox is not installed")
    s.processes.append(subprocess.Popen(["openbox"], env=s.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
    dpy = s.x()
    check_atom = dpy.intern_atom("_NET_SUPPORTING_WM_CHECK")

    def running():
        return dpy.screen().root.get_full_property(check_atom, 0) is not None
    wait_until(running, 10, "openbox to manage the screen")


def client_origin(s, wid):
    """Where the window's client area stands on the screen."""
    window = s.x().create_resource_object("window", wid)
    place = window.translate_coords(s.x().screen().root, 0, 0)
    return -place.x, -place.y


def frame_extents(s, wid):
    window = s.x().create_resource_object("window", wid)
    value = window.get_full_property(s.x().intern_atom("_NET_FRAME_EXTENTS"), 0)
    return tuple(value.value) if value else (0, 0, 0, 0)


def stored_geometry(s):
    """The window's place as the settings keep it: (x, y, width, height)."""
    try:
        text = open(os.path.join(s.home, "playlists", "db"), errors="replace").read()
    except OSError:
        return None
    found = re.search(r"QeloWindowGeometry(-?\d+),(-?\d+),(\d+),(\d+)", text)
    return tuple(int(v) for v in found.groups()) if found else None


class WindowWatch:
    """Samples, every few milliseconds on a display connection of its own, whether some window of
    the program is shown; keeps the moments when none was."""

    def __init__(self):
        from Xlib import X, display as xdisplay
        self.X = X
        self.dpy = xdisplay.Display()
        self.gaps = []
        self.samples = 0
        # Between two samples: a gap shorter than this may go unseen (the one of a menu that
        # ends before the player shows lasts the launcher's 0.5 s wait at least).
        self.longest_step = 0.0
        self.running = True
        self.thread = threading.Thread(target=self.loop)
        self.thread.start()

    def any_shown(self):
        X = self.X

        def walk(window, depth):
            try:
                wm = window.get_wm_class()
                if wm and wm[1] in ("QeloZy", "QeloZyMenu"):
                    if window.get_attributes().map_state == X.IsViewable:
                        return True
                if depth < 3:
                    return any(walk(child, depth + 1) for child in window.query_tree().children)
            except Exception:
                pass
            return False
        return walk(self.dpy.screen().root, 0)

    def loop(self):
        gap_start = None
        last = None
        while self.running:
            shown = self.any_shown()
            now = time.monotonic()
            self.samples += 1
            if last is not None:
                self.longest_step = max(self.longest_step, now - last)
            last = now
            if not shown and gap_start is None:
                gap_start = now
            elif shown and gap_start is not None:
                self.gaps.append(now - gap_start)
                gap_start = None
            time.sleep(0.01)
        if gap_start is not None:
            self.gaps.append(time.monotonic() - gap_start)

    def stop(self):
        self.running = False
        self.thread.join()
        self.dpy.close()


def move_by_window_manager(s, wid, to):
    subprocess.run(["xdotool", "windowmove", "--sync", str(wid)] + [str(v) for v in to],
                   check=True, env=s.env)


def drag_by_title_bar(s, wid, to):
    x, y = client_origin(s, wid)
    left, _, top, _ = frame_extents(s, wid)
    check(top > 4, "the window has no title bar (extents %s)" % (frame_extents(s, wid),))
    grab = (x - left + 60, y - top // 2)
    shift = (to[0] - (x - left), to[1] - (y - top))

    def mouse(*args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True, env=s.env)
    mouse("mousemove", *grab)
    mouse("mousedown", 1)
    for step in range(1, 11):
        mouse("mousemove", grab[0] + shift[0] * step // 10, grab[1] + shift[1] * step // 10)
        time.sleep(0.05)
    mouse("mouseup", 1)


# How the user moves the window, and where to (the frame's top-left corner).
MOVES = (("moved through the window manager", move_by_window_manager, (200, 200)),
         ("dragged by its title bar", drag_by_title_bar, (320, 150)))


def check_pause_in_full_screen(s, player_pid, window, place):
    """Full screen, then a pause: the paused picture comes back into the normal window, with the
    volume indicator; F and Escape act on the real state at once, paused and after Play."""
    normal = s.geometry(window)
    screen = s.x().screen()
    full = (screen.width_in_pixels, screen.height_in_pixels)

    def size_is(size):
        return lambda: s.geometry(window) == size
    s.key("f")
    wait_until(size_is(full), 5, "full screen")
    paused_at = s.trace(pid=player_pid)[-1].ms
    s.key("space")
    s.wait_trace("paused", pid=player_pid, after=paused_at)
    wait_until(size_is(normal), 5, "the normal window after the pause")
    time.sleep(0.8)
    check(client_origin(s, window) == place, "the paused window moved to %s" %
          (client_origin(s, window),))
    shot = s.screenshot(window, os.path.join(s.root, "paused.png"))
    x, y, w, h = s.extents(player_pid, "drawing area", "Video")
    check(w > 100 and h > 100, "no video area in the paused window (%dx%d)" % (w, h))
    check(mean(crop(shot, x, y + h // 4, w, h // 2)) > 20, "the paused picture is black")
    ix, iy, iw, ih = s.extents(player_pid, "drawing area", contains="Volume")
    check(iw >= 16 and ih >= 16, "the volume indicator is not shown (%dx%d)" % (iw, ih))
    check(max(crop(shot, ix, iy, iw, ih)) > 200, "the volume indicator is not drawn")

    for key, size in (("f", full), ("Escape", normal)):
        s.key(key)
        wait_until(size_is(size), 5, "%s while paused" % key)
    s.press(player_pid, "Play")
    s.wait_trace("resumed", pid=player_pid, after=paused_at)
    time.sleep(0.8)
    check(s.geometry(window) == normal, "Play left the normal window")
    for key, size in (("f", full), ("Escape", normal), ("f", full), ("f", normal)):
        s.key(key)
        wait_until(size_is(size), 5, "%s after the pause" % key)
    time.sleep(0.5)
    check(s.geometry(window) == normal, "the window did not stay in its normal size")


def test():
    s = Session("window-manager", accepted=True)
    s.start_service()
    start_window_manager(s)
    _, player_pid, menu_pid = s.start_browsing()

    for number, (how, move, to) in enumerate(MOVES):
        # The user moves the menu's window; the menu keeps the place as it hands a video over.
        menu_window = s.shown_window("QeloZyMenu")
        move(s, menu_window, to)
        time.sleep(0.5)
        place = client_origin(s, menu_window)
        left, _, top, _ = frame_extents(s, menu_window)
        check((place[0] - left, place[1] - top) == to, "%s: the frame stands at %s, not %s" %
              (how, (place[0] - left, place[1] - top), to))

        # From the link to the playing video some window of the program is always shown.
        started = s.trace(pid=player_pid)[-1].ms
        watch = WindowWatch()
        try:
            s.activate(s.find(menu_pid, "link", "Moving Test Source"))
            s.wait_trace("first-frame", pid=player_pid, timeout=30, after=started)
            time.sleep(0.3)
        finally:
            watch.stop()
        check(watch.samples >= 10 and watch.longest_step < 0.4,
              "the screen was sampled too seldom (%d samples, %.2f s apart at most)" %
              (watch.samples, watch.longest_step))
        check(not watch.gaps, "no program window was shown for %s s" %
              ", ".join("%.2f" % g for g in watch.gaps))

        window = s.shown_window("QeloZy")
        check(client_origin(s, window) == place, "%s: the video stands at %s, the menu stood at %s"
              % (how, client_origin(s, window), place))
        stored = stored_geometry(s)
        check(stored is not None and stored[:2] == to,
              "%s: the settings keep the place %s, not %s" % (how, stored, to))

        if number == 0:
            check_pause_in_full_screen(s, player_pid, window, place)

        # Stop: the page comes back where the video was; the settings still keep the place.
        stopped = s.trace(pid=player_pid)[-1].ms
        s.press(player_pid, "Stop")
        menu_pid = s.pid_of("menu", after=stopped)
        s.wait_trace("page-loaded", pid=menu_pid, after=stopped)
        time.sleep(0.5)
        menu_window = s.shown_window("QeloZyMenu")
        check(client_origin(s, menu_window) == place, "%s: the page came back at %s, not %s" %
              (how, client_origin(s, menu_window), place))
        stored = stored_geometry(s)
        check(stored is not None and stored[:2] == to,
              "%s: after the video the settings keep %s, not %s" % (how, stored, to))


if __name__ == "__main__":
    sys.exit(run(test))
