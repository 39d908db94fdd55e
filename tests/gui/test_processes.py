"""The two processes: a second start brings the running program to the front, says so in one line
on stderr and ends with 1;
the player asked to quit ends both with the quit-all status (Exit of the menu is in
test_first_start), and so does closing either window;
a menu process killed with SIGKILL is started again and plays nothing."""
import os
import re
import signal
import subprocess
import sys

from qelozy_gui import BUILD, Session, check, run, wait_until


def both_ended(s, player, menu_pid):
    player.wait(10)
    check(player.returncode == 25, "the player ended with %s" % player.returncode)
    check(s.wait_trace("exit", pid=menu_pid).detail == "25", "the menu's exit status")
    check(not s.alive(menu_pid), "the menu process still runs")


def test():
    s = Session("processes", accepted=True)
    s.start_service()

    # A second start finds the running one and brings the window the user sees to the front.
    player, player_pid, menu_pid = s.start_browsing()
    menu_window = s.shown_window("QeloZyMenu")
    dpy = s.x()
    from Xlib import X
    dpy.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
    dpy.sync()
    second = subprocess.run([os.path.join(BUILD, "tools", "QeloZy")], env=s.env,
                            capture_output=True, text=True, timeout=15)
    check(second.returncode == 1, "the second start ended with %s" % second.returncode)
    s.wait_trace("activate-request", pid=player_pid)
    wait_until(lambda: s.focused_window().id == menu_window, 5, "the menu window to get focus")
    lines = second.stderr.splitlines()
    check(len([t for t in lines if " start " in t and t.startswith("qelozy-trace")]) == 1
          and player.poll() is None, "the second start disturbed the first")
    # It tells the user why nothing new opened: one line, besides the trace.
    said = [t for t in lines
            if not t.startswith("qelozy-trace") and not re.match(r"\(\S+:\d+\): ", t)]
    check(len(said) == 1 and "already running" in said[0], "the second start said %r" % said)
    check(second.stdout == "", "the second start wrote on stdout: %r" % second.stdout)

    # The player's window is out of sight while the menu runs; the system asking the player to
    # quit is its Exit, and it ends the menu too.
    os.kill(player_pid, signal.SIGTERM)
    both_ended(s, player, menu_pid)

    # Closing the menu's window ends both.
    after = s.trace("exit")[-1].ms
    player, player_pid, menu_pid = s.start_browsing(after)
    s.close_window(s.shown_window("QeloZyMenu"))
    both_ended(s, player, menu_pid)

    # A killed menu comes back and plays nothing.
    after = s.trace("exit")[-1].ms
    player, player_pid, menu_pid = s.start_browsing(after)
    os.kill(menu_pid, signal.SIGKILL)
    check(s.menu_exit(after=after) == "signal=9", "the menu's end was not seen")
    again = s.pid_of("menu", after=s.wait_trace("menu-exit", after=after).ms)
    s.wait_trace("page-loaded", pid=again, detail="/GetHomePage.php?")
    check(not s.trace("play-request", pid=player_pid), "a crashed menu made the player play")

    # Closing the player's window while it plays ends both.
    s.activate(s.find(again, "link", "Test Source"))
    s.wait_trace("first-frame", pid=player_pid, timeout=30)
    s.close_window(s.shown_window("QeloZy"))
    player.wait(10)
    check(player.returncode == 25, "closing the player's window: status %s" % player.returncode)


if __name__ == "__main__":
    sys.exit(run(test))
