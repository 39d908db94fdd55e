"""A location plays at once: `QeloZy FILE` (a relative path) plays the file without the splash,
without asking the service where the stream is and before the terms are accepted; the menu comes
up when it stops (on the terms, then the home page). "Open Location..." in the menu plays an address
typed into its dialog, a second start with an address hands it to the running program, and
`QeloZy http://...` plays that stream (a second start meanwhile plays its file in its place); after
each the menu comes back on the home page, or on the offline page once the service has gone."""
import os
import sys
import urllib.request

from qelozy_gui import CONTENT, HOME, SERVICE, SERVICE_PORT, Session, check, run, wait_until

VIDEO = "rgbtestsrc"


def played(s, location, after):
    """Waits for the location's first picture; returns the player's pid."""
    opened = s.wait_trace("open-start", timeout=30, after=after)
    check(opened.detail == location, "opened %r instead of %r" % (opened.detail, location))
    s.wait_trace("first-frame", pid=opened.pid, timeout=30, after=after)
    s.find(opened.pid, "push button", "Pause")
    return opened.pid


def stream_requests(s):
    log = open(os.path.join(s.root, "service.log"), errors="replace").read()
    return log.count("getflvpath.php")


def test():
    s = Session("location")
    s.start_service()
    address = urllib.request.urlopen(
        "http://127.0.0.1:%d%s/getflvpath.php?link=%s" % (SERVICE_PORT, SERVICE, VIDEO),
        timeout=10).read().decode().strip()
    check(address.startswith("http://"), "no stream location from the service: %r" % address)
    # (The service logs a request once it has answered it.)
    asked = wait_until(lambda: stream_requests(s), 5, "the service's log of the lookup")

    # A relative path, from the folder the program starts in; the terms were never accepted.
    videos = os.path.abspath(os.path.join(CONTENT, "videos"))
    here = os.getcwd()
    os.chdir(videos)
    try:
        s.start(VIDEO + ".flv")
    finally:
        os.chdir(here)
    player_pid = played(s, os.path.join(videos, VIDEO + ".flv"), 0.0)
    check(not s.trace("splash-shown"), "the splash showed before the location played")
    check(not s.trace("menu-start"), "a menu process started before the location played")
    wait_until(lambda: any(VIDEO + ".flv" in text for text in s.texts(player_pid)), 10,
               "the file's name in the name bar")
    stopped = s.wait_trace("first-frame").ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    s.wait_trace("terms-shown", pid=menu_pid)
    s.press(menu_pid, "Accept")
    shown = s.wait_trace("page-loaded", pid=menu_pid, detail=HOME + "?")

    # Open Location: an address typed into the dialog is handed over and plays.
    s.menu_command(menu_pid, "Open Location\u2026")
    entry = s.find(menu_pid, "text", "Address")
    s.type_into(entry, address)
    s.press(menu_pid, "Play")
    check(s.menu_exit(after=shown.ms) == "status=0", "the menu did not hand the address over")
    player_pid = played(s, address, shown.ms)
    stopped = s.wait_trace("first-frame", after=shown.ms).ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    shown = s.wait_trace("page-loaded", pid=menu_pid, detail=HOME + "?", after=stopped)

    # A second start with the address while the menu shows: the running program plays it.
    second = s.start(address)
    check(second.wait(20) == 0, "the second start did not hand its location over")
    check(s.menu_exit(after=shown.ms) == "status=0", "the menu did not hand the location over")
    player_pid = played(s, address, shown.ms)
    stopped = s.wait_trace("first-frame", after=shown.ms).ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    shown = s.wait_trace("page-loaded", pid=menu_pid, detail=HOME + "?", after=stopped)

    # A new start with an address: the same, and the menu comes afterwards on the home page.
    s.menu_command(menu_pid, "Exit")
    ended = s.wait_trace("exit", pid=player_pid, after=shown.ms)
    wait_until(lambda: all(p.poll() is not None for p in s.processes), 10, "the program's end")
    s.start(address)
    player_pid = played(s, address, ended.ms)
    check(not [t for t in s.trace("menu-start") if t.ms > ended.ms],
          "a menu process started before the address played")
    # A second start while it plays: its location plays in place of the video, no menu between.
    replaced = s.wait_trace("first-frame", after=ended.ms).ms
    second = s.start(os.path.join(videos, VIDEO + ".flv"))
    check(second.wait(20) == 0, "the second start did not hand its location over")
    player_pid = played(s, os.path.join(videos, VIDEO + ".flv"), replaced)
    check(not [t for t in s.trace("menu-start") if t.ms > ended.ms],
          "the menu came back between the two videos")
    stopped = s.wait_trace("first-frame", after=replaced).ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    shown = s.wait_trace("page-loaded", pid=menu_pid, detail=HOME + "?", after=stopped)
    check(stream_requests(s) == asked, "a direct location was looked up at the service")

    # Without the service a file still plays; the menu afterwards shows the offline page.
    s.menu_command(menu_pid, "Exit")
    ended = s.wait_trace("exit", pid=player_pid, after=shown.ms)
    wait_until(lambda: all(p.poll() is not None for p in s.processes), 10, "the program's end")
    s.service.terminate()
    s.service.wait(10)
    s.start(os.path.join(videos, VIDEO + ".flv"))
    player_pid = played(s, os.path.join(videos, VIDEO + ".flv"), ended.ms)
    stopped = s.wait_trace("first-frame", after=ended.ms).ms
    s.press(player_pid, "Stop")
    menu_pid = s.pid_of("menu", after=stopped)
    s.wait_trace("page-failed", pid=menu_pid, detail=HOME + "?", after=stopped)
    s.find(menu_pid, "heading", "Not connected")


if __name__ == "__main__":
    sys.exit(run(test))
